// Standard output through the program's own buffer: every byte arrives, in order, each line
// feed as the platform's line end, however the text falls across the buffer's edges.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/output.h"

// Where the C library's write can be stood in for (glibc, by the program's own definition),
// this test's writes to standard output can be made short at will.
#if defined(__linux__) && defined(__GLIBC__)
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#define STEPHENSEN_SHORT_WRITES 1
namespace {
bool short_writes = false;
}
extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (fd == 1 && short_writes) size = std::min<size_t>(size, 7);
  return syscall(SYS_write, fd, data, size);
}
#endif

#include "standard_inputs.h"

namespace {

#if defined(_WIN32)
const std::string line_end = "\r\n";
#else
const std::string line_end = "\n";
#endif

// `length` characters that differ from their neighbours, a line feed every `line` of them.
std::string lines_of_length(std::size_t length, std::size_t line) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += (i + 1) % line == 0 ? '\n' : static_cast<char>('!' + i % 90);
  }
  return text;
}

std::string in_text_mode(std::string text) {
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += line_end.size()) {
    text.replace(at, 1, line_end);
  }
  return text;
}

struct OutputCase {
  const char* name;
  std::vector<std::string> pieces;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class Output : public ::testing::TestWithParam<OutputCase> {};

TEST_P(Output, ArrivesWholeInTextMode) {
  const std::vector<std::string>& pieces = GetParam().pieces;
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  const std::optional<std::string> written = standard_output_of([&pieces] {
    for (const std::string& piece : pieces) write_output(piece);
    flush_output();
  });
  ASSERT_TRUE(written) << "no temporary file";
  EXPECT_EQ(*written, in_text_mode(all));
}

// The buffer holds a few hundred bytes; these run well past it, and past its edges by one.
const OutputCase output_cases[] = {
    {"one_text_many_buffers_long", {lines_of_length(5000, 37)}},
    {"pieces_around_the_edges",
     {lines_of_length(511, 100), "x", "y", lines_of_length(513, 64), lines_of_length(1024, 7)}},
    {"line_feeds_only", {std::string(1500, '\n')}},
    {"line_feed_at_every_edge",
     {std::string(511, 'a') + "\n" + std::string(510, 'b') + "\n\n" + std::string(1000, 'c')}},
};

INSTANTIATE_TEST_SUITE_P(Texts, Output, ::testing::ValuesIn(output_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

#if defined(STEPHENSEN_SHORT_WRITES)
// Each write to standard output takes at most a few bytes, as a socket or a terminal with
// little room can: every one must go on where the last stopped.
TEST(Output, ArrivesWholeThroughShortWrites) {
  const std::string text = lines_of_length(3000, 41);
  const std::optional<std::string> written = standard_output_of([&text] {
    short_writes = true;
    write_output(text);
    flush_output();
    short_writes = false;
  });
  ASSERT_TRUE(written) << "no temporary file";
  EXPECT_EQ(*written, in_text_mode(text));
}
#endif

}  // namespace
