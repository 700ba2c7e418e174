// The program end to end: standard input in, exact standard output, exit status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "generated_file.h"
#include "program_runner.h"
#include "standard_inputs.h"

namespace {

struct DialogueCase {
  const char* name;
  std::string input;
  std::string result;
};

void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name; }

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
    // Read one ulp high where the x87 rounds the product twice, it would end on NaN.
    {"product_of_the_quick_path", "5981142e19\n", root_result},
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

class Dialogue : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(Dialogue, WritesPromptAndResultAndExitsWithZero) {
  const DialogueCase& c = GetParam();
  const finished_run run = run_with_input(c.input);
  EXPECT_EQ(run.out, prompt + c.result);
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.exit.exited) << "killed by signal " << run.exit.code;
  EXPECT_EQ(run.exit.code, 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Dialogue, ::testing::ValuesIn(dialogue_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Arguments are not looked at: an option that asks for help still gets the dialogue.
TEST(CommandLine, ArgumentsAreIgnored) {
  start_options options;
  options.arguments = {"--help", "-h", "2"};
  running_program program(options);
  ASSERT_TRUE(program.write_input("1.5\n"));
  program.close_input();
  EXPECT_EQ(program.read_output(), prompt + root_result);
  const program_exit e = program.wait();
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
}

TEST(DialogueOnAPipe, PromptArrivesBeforeAnyInputIsGiven) {
  running_program program;
  EXPECT_EQ(program.read_output(prompt_length), prompt);
  ASSERT_TRUE(program.write_input("1.5\n"));
  program.close_input();
  EXPECT_EQ(program.read_output(), root_result);
  const program_exit e = program.wait();
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0);
}

#if defined(__linux__)
// One "Name:\t<hex>" line of /proc/PID/status, as a signal set.
unsigned long long status_mask(long pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0)
      return std::stoull(line.substr(name.size() + 1), nullptr, 16);
  }
  ADD_FAILURE() << "no " << name << " in /proc/" << pid << "/status";
  return ~0ULL;
}

std::set<int> open_descriptors(long pid) {
  std::set<int> fds;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') fds.insert(std::stoi(e->d_name));
    }
    closedir(d);
  }
  return fds;
}

// What a descriptor of a running process refers to ("pipe:[1234]"), and its open flags.
std::string descriptor_target(long pid, int fd) {
  char target[256];
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

unsigned long descriptor_flags(long pid, int fd) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("flags:", 0) == 0) return std::stoul(line.substr(6), nullptr, 8);
  }
  return 0;
}

// The state letter of /proc/PID/stat: 'S' while the process sleeps in a call, waiting.
char process_state(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t after_name = line.rfind(')');
  return after_name != std::string::npos && after_name + 2 < line.size() ? line[after_name + 2]
                                                                         : '?';
}

// Waits, up to 10 s, until the process sleeps in a call: after its prompt, that is its read.
bool waits_in_its_read(long pid) {
  for (int tries = 0; tries < 10000; ++tries) {
    if (process_state(pid) == 'S') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// While the program waits for its input it holds what it was started with, plus what it did
// itself: a shell hands it no blocked signal, no ignored one and no descriptor beyond the
// three standard ones; the program then ignores SIGPIPE and SIGXFSZ on its own, and on Linux
// has opened a pipe of its own to look into its input through, which no child may inherit.
// It is looked at once the program waits in its read, when that pipe exists.
TEST(DialogueOnAPipe, StartsAsAShellStartsIt) {
  if (!runs_natively()) GTEST_SKIP() << "the process here is the emulator's";
  running_program program;
  ASSERT_EQ(program.read_output(prompt_length), prompt);
  const long pid = program.process_id();
  ASSERT_TRUE(waits_in_its_read(pid)) << "the program never waited for its input";
  EXPECT_EQ(status_mask(pid, "SigBlk"), 0u);
  EXPECT_EQ(status_mask(pid, "SigIgn"), 1ULL << (SIGPIPE - 1) | 1ULL << (SIGXFSZ - 1));
  const std::set<int> fds = open_descriptors(pid);
  EXPECT_TRUE(fds.count(0) && fds.count(1) && fds.count(2));
  std::set<std::string> standard;
  for (int fd = 0; fd <= 2; ++fd) standard.insert(descriptor_target(pid, fd));
  std::set<std::string> own;
  int own_descriptors = 0;
  for (const int fd : fds) {
    if (fd <= 2) continue;
    const std::string target = descriptor_target(pid, fd);
    EXPECT_EQ(target.rfind("pipe:", 0), 0u) << "descriptor " << fd << " is " << target;
    EXPECT_FALSE(standard.count(target)) << "descriptor " << fd << " shares a standard stream";
    EXPECT_NE(descriptor_flags(pid, fd) & O_CLOEXEC, 0u) << "descriptor " << fd;
    own.insert(target);
    ++own_descriptors;
  }
  // The two ends of one pipe with Linux's tee; nothing of its own on another system's path.
  EXPECT_EQ(own.size(), STEPHENSEN_LINUX_IO ? 1u : 0u);
  EXPECT_EQ(own_descriptors, STEPHENSEN_LINUX_IO ? 2 : 0);
  program.write_input("1.5\n");
  program.close_input();
  EXPECT_EQ(program.read_output(), root_result);
}
#endif

#if defined(_WIN32)
// A handle this process could hand down, open while the program starts: were it inherited,
// the program would hold the pipe's write end and the pipe would stay open after ours closes.
TEST(DialogueOnAPipe, InheritsOnlyItsStandardHandles) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
  running_program program;
  ASSERT_EQ(program.read_output(prompt_length), prompt);
  CloseHandle(write_end);
  DWORD available = 0;
  EXPECT_FALSE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr))
      << "the program holds a handle it was not given";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(read_end);
  program.write_input("1.5\n");
  program.close_input();
  EXPECT_EQ(program.read_output(), root_result);
}
#endif

struct BrokenOutputCase {
  const char* name;
  output where;
};

void PrintTo(const BrokenOutputCase& c, std::ostream* os) { *os << c.name; }

class BrokenOutput : public ::testing::TestWithParam<BrokenOutputCase> {};

TEST_P(BrokenOutput, FailedWritesStillExitWithZero) {
  running_program program(GetParam().where);
  ASSERT_TRUE(program.write_input("1.5\n"));
  program.close_input();
  EXPECT_EQ(program.read_errors(), "");
  const program_exit e = program.wait();
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
}

const BrokenOutputCase broken_output_cases[] = {
    {"reader_closed_the_pipe", output::pipe_closed_by_reader},
    {"standard_output_closed", output::closed},
#if !defined(_WIN32)
    {"device_full", output::dev_full},
#endif
};

INSTANTIATE_TEST_SUITE_P(Outputs, BrokenOutput, ::testing::ValuesIn(broken_output_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

#if !defined(_WIN32)
// A write past the file-size limit fails as one onto a full disk does: no signal kills the
// program, what fitted stays written, and the exit status is 0.
struct FileSizeLimitCase {
  const char* name;
  std::size_t bytes_before;  // already in the file that standard output appends to
  long long limit;           // bytes
};

void PrintTo(const FileSizeLimitCase& c, std::ostream* os) { *os << c.name; }

class FileSizeLimit : public ::testing::TestWithParam<FileSizeLimitCase> {};

TEST_P(FileSizeLimit, StopsTheOutputButNotTheProgram) {
  const FileSizeLimitCase& c = GetParam();
  char path[] = "/tmp/stephensen-output-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string before(c.bytes_before, 'x');
  ASSERT_EQ(write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
  close(fd);
  start_options options;
  options.where = output::file;
  options.output_file = path;
  options.file_size_limit = c.limit;
  running_program program(options);
  ASSERT_TRUE(program.write_input("1.5\n"));
  program.close_input();
  EXPECT_EQ(program.read_errors(), "");
  const program_exit e = program.wait();
  const std::string written = read_file(path);
  std::remove(path);
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
  const std::size_t room = static_cast<std::size_t>(c.limit) - c.bytes_before;
  EXPECT_EQ(written, before + std::string(prompt).substr(0, room));
}

const FileSizeLimitCase file_size_limit_cases[] = {
    {"no_room_at_all", 0, 0},
    {"room_for_part_of_the_prompt", 1000, 1024},
};

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit, ::testing::ValuesIn(file_size_limit_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

#endif

// Standard input left non-blocking by the parent: a read that finds no data yet is not the
// end of the input. The program waits for the rest of its number, and for a late one.
struct NonBlockingCase {
  const char* name;
  std::vector<std::string> pieces;  // written with a pause before each
  std::string result;
};

void PrintTo(const NonBlockingCase& c, std::ostream* os) { *os << c.name; }

class NonBlockingInput : public ::testing::TestWithParam<NonBlockingCase> {};

TEST_P(NonBlockingInput, WaitsForTheWholeNumber) {
  const NonBlockingCase& c = GetParam();
  start_options options;
  options.nonblocking_input = true;
  running_program program(options);
  ASSERT_EQ(program.read_output(prompt_length), prompt);
  for (const std::string& piece : c.pieces) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program.write_input(piece));
  }
  program.close_input();
  EXPECT_EQ(program.read_output(), c.result);
  const program_exit e = program.wait();
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
}

const NonBlockingCase non_blocking_cases[] = {
    // 1e15 alone ends on the root; 1e154 jumps below -1 in its first pass.
    {"number_split_across_writes", {"1e15", "4\n"}, default_nan_result},
    {"number_comes_late", {"1.5\n"}, root_result},
    {"white_space_then_a_late_number", {"\n  ", "\n", "1.5"}, root_result},
};

INSTANTIATE_TEST_SUITE_P(Inputs, NonBlockingInput, ::testing::ValuesIn(non_blocking_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// 200 MB of input in flat memory: the reader keeps only what the conversion needs. The
// README's claim (200 MB of digits or of white space) at its size; leading zeros, read as the
// digits are, at a tenth of it, and a fraction after a long integer part at a quarter.
struct HugeInputCase {
  const char* name;
  std::string head;
  char filler;
  std::string tail;
  std::size_t megabytes = 200;
};

void PrintTo(const HugeInputCase& c, std::ostream* os) { *os << c.name; }

class HugeInput : public ::testing::TestWithParam<HugeInputCase> {};

TEST_P(HugeInput, IsReadInBoundedMemory) {
  // Where the pipe is read a byte at a time (another POSIX system's way, 1.75 s a megabyte
  // here), 8 MB: far past every buffer, and a run of seconds instead of minutes.
  constexpr bool byte_at_a_time = !STEPHENSEN_LINUX_IO && !on_windows;
  const HugeInputCase& c = GetParam();
  const std::size_t total = byte_at_a_time ? 8u << 20 : c.megabytes << 20;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's leak check traces the process itself at exit.
  constexpr bool sanitized = true;
#else
  constexpr bool sanitized = false;
#endif
  start_options options;
  options.measure_peak = runs_natively() && !sanitized;
  running_program program(options);
  ASSERT_EQ(program.read_output(prompt_length), prompt);
  const std::string chunk(1u << 20, c.filler);
  bool written = program.write_input(c.head);
  for (std::size_t sent = 0; written && sent < total; sent += chunk.size()) {
    written = program.write_input(chunk);
  }
  written = written && program.write_input(c.tail);
  program.close_input();
  EXPECT_TRUE(written);
  // Stopped before its exit, the program still holds its end of the pipe: read what it wrote,
  // and no more (a read for more would wait until the runner gives up).
  EXPECT_EQ(program.read_output(root_result.size()), root_result);
  const program_exit e = program.wait();
  EXPECT_TRUE(e.exited && e.code == 0);
  if (sanitized) GTEST_SKIP() << "peak memory is the sanitizer's here, not the program's";
  if (!runs_natively()) GTEST_SKIP() << "peak memory is the emulator's here, not the program's";
#if defined(__linux__)
  // The program's own peak, read just before it exits, was 992 KiB in one run of the dev
  // build (ci-and-benchmarks.md gives the figures); the README says under 2 MiB.
  constexpr long peak_limit_kib = 2 * 1024;
  EXPECT_GT(e.peak_kib, 0) << "the program's peak memory could not be read";
  RecordProperty("peak_kib", static_cast<int>(e.peak_kib));
  EXPECT_LT(e.peak_kib, peak_limit_kib);
#endif
}

const HugeInputCase huge_input_cases[] = {
    {"digits_in_the_field", "1.", '0', "5\n"},
    {"white_space_before_the_number", "", ' ', "1.5\n"},
    {"zeros_before_the_number", "", '0', "1.5\n", 20},
    // More significant digits before the point than the reader keeps, then a long fraction:
    // 10^999 x 10^-999, the first guess 1. Only the kept digits are held, whichever part they
    // come from.
    {"long_integer_part_then_fraction_digits", "1" + std::string(999, '0') + ".", '0', "e-999\n",
     50},
};

INSTANTIATE_TEST_SUITE_P(Inputs, HugeInput, ::testing::ValuesIn(huge_input_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
