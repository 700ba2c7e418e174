// The program end to end: standard input in, exact standard output, exit status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr char prompt[] = " first guess for the root value : ";
const std::string root_result = "root value : =1.43343fr=8.30499e-17";
// The double above the root leaves a residual of about -1.4e-16.
const std::string above_root_result = "root value : =1.43343fr=-1.38995e-16";
const std::string nan_result = "root value : =nanfr=nan";
const std::string default_nan_result = "root value : =-nanfr=-nan";

struct Child {
  pid_t pid;
  int in;   // the program's standard input, for writing
  int out;  // its standard output, for reading
  int err;  // its standard error
};

// Where the program's standard output goes.
enum class output { pipe, pipe_closed_by_reader, dev_full, closed };

Child start_program(output where = output::pipe) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
  if (where == output::pipe_closed_by_reader) close(out[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (where == output::dev_full) {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
      close(full);
    }
    if (where == output::closed) close(1);
    execl(STEPHENSEN_PROGRAM, STEPHENSEN_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  return {pid, in[1], out[0], err[0]};
}

// Reads until end of file, or until `limit` bytes have come; gives up after 10 s of silence.
std::string read_from(int fd, std::size_t limit = std::string::npos) {
  std::string text;
  char buffer[4096];
  while (text.size() < limit) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    const std::size_t want = std::min(sizeof buffer, limit - text.size());
    const ssize_t n = read(fd, buffer, want);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

struct ProgramRun {
  std::string out, err;
  int status;
};

int wait_for(pid_t pid, long* peak_kib = nullptr) {
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (peak_kib != nullptr) *peak_kib = usage.ru_maxrss;
  return status;
}

ProgramRun run_with_input(const std::string& input) {
  Child child = start_program();
  if (!input.empty() &&
      write(child.in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    std::abort();
  close(child.in);
  ProgramRun run;
  run.out = read_from(child.out);
  run.err = read_from(child.err);
  close(child.out);
  close(child.err);
  run.status = wait_for(child.pid);
  return run;
}

struct DialogueCase {
  const char* name;
  std::string input;
  std::string result;
};

const DialogueCase dialogue_cases[] = {
    {"line", "1.5\n", root_result},
    {"no_line_feed_at_end", "1.5", root_result},
    {"white_space_and_empty_lines_first", "\n\n \t 1.5\n", root_result},
    {"trailing_text_ignored", "1.5abc\n", root_result},
    {"zero", "0\n", root_result},
    {"one", "1\n", root_result},
    {"two", "2\n", root_result},
    {"ten", "10\n", root_result},
    {"landed_on_root_while_moving", "1.2\n", root_result},
    {"starts_on_root", "1.4334276638638197\n", root_result},
    {"comma_reads_as_one", "1,5\n", root_result},
    {"hexadecimal_reads_as_zero", "0x10\n", root_result},
    {"dangling_exponent_marker", "1e\n", root_result},
    {"dangling_exponent_sign", "1e+\n", root_result},
    {"point_ends_exponent_reads_100000", "1e5.5\n", above_root_result},
    {"ends_above_root", "-0.9\n", above_root_result},
    {"minus_one", "-1\n", default_nan_result},
    {"below_minus_one", "-2\n", default_nan_result},
    {"huge_guess_jumps_below_minus_one", "1e30\n", default_nan_result},
    {"empty_input", "", nan_result},
    {"white_space_only", " \n\t\n", nan_result},
    {"letters", "abc\n", nan_result},
    {"lone_sign", "-\n", nan_result},
    {"lone_point", ".\n", nan_result},
    {"infinity_word", "inf\n", nan_result},
    {"nan_word", "nan\n", nan_result},
    {"exponent_without_digits", "e5\n", nan_result},
    {"overflow", "1e400\n", nan_result},
};

void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name; }

class Dialogue : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(Dialogue, WritesPromptAndResultAndExitsWithZero) {
  const DialogueCase& c = GetParam();
  const ProgramRun run = run_with_input(c.input);
  EXPECT_EQ(run.out, prompt + c.result);
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Dialogue, ::testing::ValuesIn(dialogue_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DialogueOnAPipe, PromptArrivesBeforeAnyInputIsGiven) {
  Child child = start_program();
  const std::string first = read_from(child.out, sizeof prompt - 1);
  EXPECT_EQ(first, prompt);
  const std::string input = "1.5\n";
  ASSERT_EQ(write(child.in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(child.in);
  EXPECT_EQ(read_from(child.out), root_result);
  close(child.out);
  close(child.err);
  const int status = wait_for(child.pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

namespace {

struct BrokenOutputCase {
  const char* name;
  output where;
};

void PrintTo(const BrokenOutputCase& c, std::ostream* os) { *os << c.name; }

class BrokenOutput : public ::testing::TestWithParam<BrokenOutputCase> {};

TEST_P(BrokenOutput, FailedWritesStillExitWithZero) {
  Child child = start_program(GetParam().where);
  const std::string input = "1.5\n";
  ASSERT_EQ(write(child.in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(child.in);
  if (GetParam().where == output::pipe) read_from(child.out);
  if (GetParam().where != output::pipe_closed_by_reader) close(child.out);
  EXPECT_EQ(read_from(child.err), "");
  close(child.err);
  const int status = wait_for(child.pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

const BrokenOutputCase broken_output_cases[] = {
    {"reader_closed_the_pipe", output::pipe_closed_by_reader},
    {"device_full", output::dev_full},
    {"standard_output_closed", output::closed},
};

INSTANTIATE_TEST_SUITE_P(Outputs, BrokenOutput, ::testing::ValuesIn(broken_output_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// 200 MB of input in flat memory: the reader keeps only what the conversion needs.
struct HugeInputCase {
  const char* name;
  std::string head;
  char filler;
  std::string tail;
};

void PrintTo(const HugeInputCase& c, std::ostream* os) { *os << c.name; }

class HugeInput : public ::testing::TestWithParam<HugeInputCase> {};

TEST_P(HugeInput, IsReadInBoundedMemory) {
  constexpr std::size_t total = 200u << 20;
  constexpr long peak_limit_kib = 16 * 1024;
  const HugeInputCase& c = GetParam();
  Child child = start_program();
  ASSERT_EQ(read_from(child.out, sizeof prompt - 1), prompt);
  const std::vector<char> chunk(1u << 20, c.filler);
  bool written =
      write(child.in, c.head.data(), c.head.size()) == static_cast<ssize_t>(c.head.size());
  for (std::size_t sent = 0; written && sent < total; sent += chunk.size()) {
    written = write(child.in, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
  }
  written = written &&
            write(child.in, c.tail.data(), c.tail.size()) == static_cast<ssize_t>(c.tail.size());
  close(child.in);
  EXPECT_TRUE(written);
  EXPECT_EQ(read_from(child.out), root_result);
  close(child.out);
  close(child.err);
  long peak_kib = 0;
  const int status = wait_for(child.pid, &peak_kib);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "peak memory is the sanitizer's here, not the program's";
#endif
  EXPECT_LT(peak_kib, peak_limit_kib);
}

const HugeInputCase huge_input_cases[] = {
    {"digits_in_the_field", "1.", '0', "5\n"},
    {"white_space_before_the_number", "", ' ', "1.5\n"},
    {"zeros_before_the_number", "", '0', "1.5\n"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, HugeInput, ::testing::ValuesIn(huge_input_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
