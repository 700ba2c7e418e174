// Standard output through the program's own buffer: every byte arrives, in order, each line
// feed as the platform's line end, however the text falls across the buffer's edges.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
