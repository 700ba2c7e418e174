// The program among others: standard input shared with whoever reads it next, standard output
// that is not ready when the program writes, and waits that must not spin.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include "program_runner.h"

namespace {

constexpr char prompt[] = " first guess for the root value : ";
const std::string root_result = "root value : =1.43343fr=8.30499e-17";
#if defined(_WIN32)
const std::string default_nan_result = "root value : =nanfr=nan";
#else
const std::string default_nan_result = "root value : =-nanfr=-nan";
#endif

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

enum class input_kind { file, pipe, socket, terminal };

#if defined(_WIN32)
// A file or a pipe that holds `text`, handed to the program as its standard input; the
// test reads what the program left in it.
class test_input {
 public:
  test_input(input_kind kind, const std::string& text) {
    if (kind == input_kind::file) {
      char dir[MAX_PATH], path[MAX_PATH];
      GetTempPathA(MAX_PATH, dir);
      GetTempFileNameA(dir, "ste", 0, path);
      handle_ = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      write_all(handle_, text);
      SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    } else {
      HANDLE write_end = nullptr;
      CreatePipe(&handle_, &write_end, nullptr, 0);
      write_all(write_end, text);
      CloseHandle(write_end);
    }
  }
  ~test_input() { CloseHandle(handle_); }
  test_input(const test_input&) = delete;
  test_input& operator=(const test_input&) = delete;

  std::intptr_t program_end() const { return reinterpret_cast<std::intptr_t>(handle_); }

  std::string rest() {
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(handle_, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    return text;
  }

 private:
  static void write_all(HANDLE h, const std::string& text) {
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr));
    ASSERT_EQ(n, text.size());
  }
  HANDLE handle_ = nullptr;
};
#else
void write_all(int fd, const std::string& text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Reads what `fd` holds now, without waiting for more.
std::string read_what_is_there(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

// A pseudo-terminal in canonical mode without echo: the test types into `main`, the program
// reads and writes `side`.
struct terminal {
  int main = -1, side = -1;
  terminal() {
    main = posix_openpt(O_RDWR | O_NOCTTY);
    if (main < 0 || grantpt(main) != 0 || unlockpt(main) != 0) return;
    side = open(ptsname(main), O_RDWR | O_NOCTTY);
    termios mode{};
    tcgetattr(side, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(side, TCSANOW, &mode);
  }
  ~terminal() {
    if (side >= 0) close(side);
    if (main >= 0) close(main);
  }
  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;
};

// A file, a pipe, a stream socket or a terminal that holds `text`, handed to the program as
// its standard input; the test reads what the program left in it.
class test_input {
 public:
  test_input(input_kind kind, const std::string& text) {
    int ends[2] = {-1, -1};
    switch (kind) {
      case input_kind::file: {
        char path[] = "/tmp/stephensen-input-XXXXXX";
        fd_ = mkstemp(path);
        unlink(path);
        write_all(fd_, text);
        lseek(fd_, 0, SEEK_SET);
        return;
      }
      case input_kind::pipe:
      case input_kind::socket:
        if (kind == input_kind::pipe ? pipe(ends) : socketpair(AF_UNIX, SOCK_STREAM, 0, ends)) {
          return;
        }
        fd_ = ends[0];
        write_all(ends[1], text);
        close(ends[1]);
        return;
      case input_kind::terminal:
        write_all(terminal_.main, text);
        fd_ = terminal_.side;
        return;
    }
  }
  ~test_input() {
    if (fd_ != terminal_.side) close(fd_);
  }
  test_input(const test_input&) = delete;
  test_input& operator=(const test_input&) = delete;

  std::intptr_t program_end() const { return fd_; }
  std::string rest() { return read_what_is_there(fd_); }

 private:
  terminal terminal_;
  int fd_ = -1;
};
#endif

// Two runs, one after the other, on one standard input: each reads its own number, and what
// follows the second stays for whoever reads next.
struct SharedInputCase {
  const char* name;
  input_kind kind;
  std::string rest;
  long long open_files_limit = -1;
};

void PrintTo(const SharedInputCase& c, std::ostream* os) { *os << c.name; }

class SharedInput : public ::testing::TestWithParam<SharedInputCase> {};

TEST_P(SharedInput, EachRunTakesOnlyItsOwnNumber) {
  const SharedInputCase& c = GetParam();
  if (c.open_files_limit >= 0 && !runs_natively()) {
    GTEST_SKIP() << "the descriptor limit would be the emulator's";
  }
  test_input input(c.kind, "1.5\n-2 rest\nmore\n");
  for (const std::string& result : {root_result, default_nan_result}) {
    start_options options;
    options.given_input = input.program_end();
    options.open_files_limit = c.open_files_limit;
    running_program program(options);
    EXPECT_EQ(program.read_output(), prompt + result);
    const program_exit e = program.wait();
    ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(input.rest(), c.rest);
}

const SharedInputCase shared_input_cases[] = {
    {"file", input_kind::file, " rest\nmore\n"},
    {"pipe", input_kind::pipe, " rest\nmore\n"},
#if !defined(_WIN32)
    {"socket", input_kind::socket, " rest\nmore\n"},
    // A typed line goes with the number read from it, lest the shell run the rest of it.
    {"terminal_keeps_the_lines_after", input_kind::terminal, "more\n"},
    // One descriptor short of a pipe to look through: the pipe is read a byte at a time, and
    // the character after each number goes with it.
    {"pipe_without_a_look", input_kind::pipe, "rest\nmore\n", 4},
#endif
};

INSTANTIATE_TEST_SUITE_P(Kinds, SharedInput, ::testing::ValuesIn(shared_input_cases),
                         [](const auto& info) { return std::string(info.param.name); });

#if defined(_WIN32)
// An output pipe in no-wait mode, full when the program starts: each write finds no room and
// must be tried again until the reader makes some.
TEST(OutputNotReady, FullNoWaitPipeGetsPromptAndResultWhenDrained) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 4096));
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  ASSERT_TRUE(SetNamedPipeHandleState(write_end, &mode, nullptr, nullptr));
  const std::string block(512, 'x');
  std::size_t filled = 0;
  for (DWORD n = 1; n > 0 && filled < (64u << 20); filled += n) {
    ASSERT_TRUE(WriteFile(write_end, block.data(), static_cast<DWORD>(block.size()), &n, nullptr));
  }
  start_options options;
  options.given_output = reinterpret_cast<std::intptr_t>(write_end);
  running_program program(options);
  CloseHandle(write_end);
  ASSERT_TRUE(program.write_input("1.5\n"));
  program.close_input();
  pause_ms(500);
  std::string out;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
  CloseHandle(read_end);
  ASSERT_GE(out.size(), filled);
  EXPECT_EQ(out.substr(filled), prompt + root_result);
  const program_exit e = program.wait();
  EXPECT_EQ(e.code, 0);
}
#else
// Standard output not ready when the program writes: it waits, and everything arrives.
TEST(OutputNotReady, FullNonBlockingPipeGetsPromptAndResultWhenDrained) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
  const std::string block(4096, 'x');
  std::size_t filled = 0;
  while (write(out[1], block.data(), block.size()) > 0) filled += block.size();
  start_options options;
  options.given_output = out[1];
  running_program program(options);
  close(out[1]);
  ASSERT_TRUE(program.write_input("1.5\n"));
  program.close_input();
  pause_ms(500);
  std::string written;
  char buffer[4096];
  for (pollfd p{out[0], POLLIN, 0}; poll(&p, 1, 10000) > 0;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    written.append(buffer, n);
  }
  close(out[0]);
  ASSERT_GE(written.size(), filled);
  EXPECT_EQ(written.substr(filled), prompt + root_result);
  const program_exit e = program.wait();
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
}

// A terminal left non-blocking (as a parent may leave standard input, which shares its open
// file with standard output), with its output stopped (Ctrl-S) before the run and resumed
// (Ctrl-Q) after the number was typed.
TEST(OutputNotReady, StoppedNonBlockingTerminalGetsTheWholeDialogueWhenResumed) {
  terminal tty;
  ASSERT_GE(tty.side, 0) << "no pseudo-terminal";
  fcntl(tty.side, F_SETFL, fcntl(tty.side, F_GETFL) | O_NONBLOCK);
  ASSERT_EQ(tcflow(tty.side, TCOOFF), 0);
  start_options options;
  options.given_input = tty.side;
  options.given_output = tty.side;
  running_program program(options);
  pause_ms(300);
  write_all(tty.main, "1.5\n");
  pause_ms(300);
  ASSERT_EQ(tcflow(tty.side, TCOON), 0);
  const std::string expected = prompt + root_result;
  std::string shown;
  char buffer[4096];
  for (pollfd p{tty.main, POLLIN, 0}; shown.size() < expected.size() && poll(&p, 1, 10000) > 0;) {
    const ssize_t n = read(tty.main, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, n);
  }
  EXPECT_EQ(shown, expected);
  const program_exit e = program.wait();
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
}

// Where poll itself fails (here RLIMIT_NOFILE 0 makes it refuse a single descriptor), waiting
// for a late number on a non-blocking input still costs next to nothing. A program that
// retried at once would burn the whole two seconds.
TEST(WaitWithoutPoll, LateNumberIsReadWholeWithLittleProcessorTime) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own";
#endif
  if (!runs_natively()) GTEST_SKIP() << "the descriptor limit would be the emulator's";
  start_options options;
  options.nonblocking_input = true;
  options.open_files_limit = 0;
  running_program program(options);
  ASSERT_EQ(program.read_output(sizeof prompt - 1), prompt);
  pause_ms(1000);
  ASSERT_TRUE(program.write_input("1."));
  pause_ms(1000);
  ASSERT_TRUE(program.write_input("5\n"));
  program.close_input();
  EXPECT_EQ(program.read_output(), root_result);
  const program_exit e = program.wait();
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
  RecordProperty("cpu_ms", static_cast<int>(e.cpu_seconds * 1000));
  EXPECT_LT(e.cpu_seconds, 0.25) << "the wait spins";
}
#endif

}  // namespace
