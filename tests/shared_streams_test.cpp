// The program among others: standard input shared with whoever reads it next, standard output
// that is not ready when the program writes, and waits that must not spin.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/console.h"
#include "program_runner.h"
#include "standard_inputs.h"

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The processor time that `program`, blocked, uses over `ms` milliseconds once it has settled:
// start-up under Wine and qemu costs tenths of a second, so first a quarter second at a time
// until one adds next to nothing (at most ten: a program that spins never settles).
double settled_cpu_seconds_over(const running_program& program, int ms) {
  double before = program.cpu_seconds_so_far();
  for (int tries = 0; tries < 10; ++tries) {
    pause_ms(250);
    const double now = program.cpu_seconds_so_far();
    const bool settled = now - before < 0.01;
    before = now;
    if (settled) break;
  }
  pause_ms(ms);
  return program.cpu_seconds_so_far() - before;
}

// The most processor time a wait of a second or two for input may cost, from the prompt to the
// end of the run: a wait that spins uses it all. (Start-up is not counted: under Wine and qemu
// it alone takes several tenths of a second.) The sanitizers' leak check at exit adds a little.
#if defined(__SANITIZE_ADDRESS__)
constexpr double waiting_cpu_limit = 0.3;
#else
constexpr double waiting_cpu_limit = 0.1;
#endif

// Calls a sandbox may refuse, by their numbers where this test knows them.
#if defined(__linux__) && defined(__x86_64__)
const start_options::refusal tee_refused{SYS_tee, EPERM};
const start_options::refusal peek_refused{SYS_recvfrom, EPERM};
const start_options::refusal message_look_refused{SYS_recvmsg, EPERM};
const start_options::refusal splice_refused{SYS_splice, EPERM};
// Poll refused (glibc calls either), or interrupted every time; FIONREAD refused on standard
// input.
const std::vector<start_options::refusal> poll_refused = {{SYS_poll, EPERM}, {SYS_ppoll, EPERM}};
const std::vector<start_options::refusal> poll_interrupted = {{SYS_poll, EINTR},
                                                              {SYS_ppoll, EINTR}};
const start_options::refusal fionread_refused{SYS_ioctl, EPERM, 0};
#else
const std::vector<start_options::refusal> poll_refused = {{-1, 0}};
const std::vector<start_options::refusal> poll_interrupted = {{-1, 0}};
const start_options::refusal fionread_refused{-1, 0};
const start_options::refusal tee_refused{-1, 0};
const start_options::refusal peek_refused{-1, 0};
const start_options::refusal message_look_refused{-1, 0};
const start_options::refusal splice_refused{-1, 0};
#endif

// The refusals of `first` and all of `more`.
std::vector<start_options::refusal> refusing(std::vector<start_options::refusal> first,
                                             const std::vector<start_options::refusal>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// Why the limits and refusals a case asks for cannot be had here; nothing where they can.
const char* limits_unavailable(long long open_files_limit,
                               const std::vector<start_options::refusal>& refused) {
  if (open_files_limit >= 0 && !runs_natively())
    return "the descriptor limit would be the emulator's";
  if (!refused.empty() && !refusing_calls_works())
    return "no system-call filter for this target here";
  return nullptr;
}

// One run of the program with `input` as its standard input, and `options` besides: all it
// writes is the prompt and `result`, and it exits with 0 within 10 s.
void expect_one_run(std::intptr_t input, const std::string& result,
                    start_options options = start_options{}) {
  options.given_input = input;
  running_program program(options);
  EXPECT_EQ(program.read_output(), prompt + result);
  const program_exit e = program.wait(10);
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
}

// Two runs, one after the other, on one standard input: each reads its own number, and what
// follows the second stays for whoever reads next, as much of it as the kind of input allows.
struct SharedInputCase {
  const char* name;
  input_kind kind;
  // Where the program cannot look into its input (no descriptor left for its pipe, a call
  // refused) it reads a byte at a time, and the character after each number goes too.
  bool byte_at_a_time = false;
  long long open_files_limit = -1;
  std::vector<start_options::refusal> refused = {};
  // The writes the text comes in, where they matter (a packet pipe keeps their ends): one.
  std::vector<std::string> writes = {};
};

void PrintTo(const SharedInputCase& c, std::ostream* os) { *os << c.name; }

class SharedInput : public ::testing::TestWithParam<SharedInputCase> {};

TEST_P(SharedInput, EachRunTakesOnlyItsOwnNumber) {
  const SharedInputCase& c = GetParam();
  if (const char* why = limits_unavailable(c.open_files_limit, c.refused)) GTEST_SKIP() << why;
  const std::string text = "1.5\n-2 rest\nmore\n";
  test_input input = c.writes.empty() ? test_input(c.kind, text) : test_input(c.kind, c.writes);
  if (!input.made()) GTEST_SKIP() << "this system makes no " << name_of(c.kind) << " input";
  for (const std::string& result : {root_result, default_nan_result}) {
    start_options options;
    options.given_input = input.program_end();
    options.open_files_limit = c.open_files_limit;
    options.refused = c.refused;
    running_program program(options);
    EXPECT_EQ(program.read_output(), prompt + result);
    const program_exit e = program.wait();
    ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
    EXPECT_EQ(e.code, 0);
  }
  const std::string after_the_second = " rest\nmore\n";
  EXPECT_EQ(input.rest(), c.byte_at_a_time ? after_the_second.substr(1)
                                           : what_stays(c.kind, text, after_the_second));
}

const SharedInputCase shared_input_cases[] = {
    {"file", input_kind::file},
    {"pipe", input_kind::pipe},
#if defined(_WIN32)
    {"message_pipe", input_kind::message_pipe},
    // Read as its handle's read mode says: through the message boundaries.
    {"message_pipe_read_as_bytes", input_kind::message_pipe_as_bytes},
    // Read on the handle given, at explicit offsets: nobody may open another on the file.
    {"unbuffered_file", input_kind::unbuffered_file},
    {"overlapped_file", input_kind::overlapped_file},
#endif
#if !defined(_WIN32)
    // Offsets past 2 GiB, which a 32-bit program sees only with 64-bit file offsets.
    {"file_past_2_gib", input_kind::file_past_2_gib},
    {"socket", input_kind::socket},
    {"datagram_socket", input_kind::datagram},
    {"seqpacket_socket", input_kind::seqpacket},
    // A typed line goes with the number read from it, lest the shell run the rest of it.
    {"terminal_keeps_the_lines_after", input_kind::terminal},
    // What was typed after the number's end stays, line or not.
    {"raw_terminal", input_kind::raw_terminal},
    {"pipe_without_a_look", input_kind::pipe, true, 4},
    {"pipe_with_tee_refused", input_kind::pipe, true, -1, {tee_refused}},
    // Neither look nor splice: read a byte at a time, not ended.
    {"pipe_with_tee_and_splice_refused", input_kind::pipe, true, -1, {tee_refused, splice_refused}},
    // Taken with a read that is checked instead: what stays is the same.
    {"pipe_with_splice_refused", input_kind::pipe, false, -1, {splice_refused}},
#if STEPHENSEN_LINUX_IO
    // Part of a write taken from a packet pipe by splice: the rest of the write stays.
    {"packet_pipe", input_kind::packet_pipe},
    // A packet pipe reads as an ordinary pipe of the same bytes, whatever the writes: the look
    // reads back all it copied, and the take moves exactly the bytes used, across writes.
    {"packet_pipe_in_two_writes",
     input_kind::packet_pipe,
     false,
     -1,
     {},
     {"1.5\n", "-2 rest\nmore\n"}},
    {"packet_pipe_in_three_writes_one_cutting_the_number",
     input_kind::packet_pipe,
     false,
     -1,
     {},
     {"1", ".5\n-", "2 rest\nmore\n"}},
#endif
    {"socket_with_peek_refused", input_kind::socket, true, -1, {peek_refused}},
    // Each message read whole with read(), one at a time, and gone once read: what stays is
    // the same here only because each message the runs read holds part of their number.
    {"datagram_socket_with_look_refused", input_kind::datagram, false, -1, {message_look_refused}},
    // The message looked at is taken with read() instead of recv(): it still goes.
    {"datagram_socket_with_take_refused", input_kind::datagram, false, -1, {peek_refused}},
    // Poll refused as well: a take reads no more than FIONREAD says is there, and a message
    // is read with room for what FIONREAD says it holds, without waiting for poll first.
    {"pipe_with_splice_and_poll_refused", input_kind::pipe, false, -1,
     refusing({splice_refused}, poll_refused)},
    {"datagram_socket_with_look_and_poll_refused", input_kind::datagram, false, -1,
     refusing({message_look_refused}, poll_refused)},
    {"datagram_socket_with_take_and_poll_refused", input_kind::datagram, false, -1,
     refusing({peek_refused}, poll_refused)},
    // Neither FIONREAD nor poll can say what is there: the take's read is tried.
    {"pipe_with_splice_and_fionread_refused_poll_interrupted", input_kind::pipe, false, -1,
     refusing({splice_refused, fionread_refused}, poll_interrupted)},
#endif
};

INSTANTIATE_TEST_SUITE_P(Kinds, SharedInput, ::testing::ValuesIn(shared_input_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A message socket (or on Windows a message pipe) read as the program's standard input: the
// message that holds the number's end goes whole, the next stays, and a field runs on across
// messages until a character ends it.
struct MessageCase {
  const char* name;
  std::vector<std::string> messages;
  std::string result;
  std::string rest;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class MessageInput : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageInput, ReadsWholeMessagesAndLeavesTheNext) {
  const MessageCase& c = GetParam();
#if defined(_WIN32)
  for (const input_kind kind : {input_kind::message_pipe}) {
#else
  for (const input_kind kind : {input_kind::datagram, input_kind::seqpacket}) {
#endif
    SCOPED_TRACE(name_of(kind));
    test_input input(kind, c.messages);
    if (!input.made()) continue;  // no seqpacket socket pairs on macOS
    expect_one_run(input.program_end(), c.result);
    EXPECT_EQ(input.rest(), c.rest);
  }
}

const MessageCase message_cases[] = {
    // A datagram read a byte at a time would give its first byte and lose the rest: 1.
    {"overflow_fails", {"1e400\n", "more\n"}, nan_result, "more\n"},
    {"field_across_messages", {"1.", "5\n", "more\n"}, root_result, "more\n"},
    {"field_ends_where_the_next_message_begins", {"1.5", "more\n"}, root_result, "more\n"},
    {"blank_messages_first", {"\n", " \t\n", "1.5 rest\n", "more\n"}, root_result, "more\n"},
    {"white_space_before_the_number_in_its_message", {" 1.5\n", "more\n"}, root_result, "more\n"},
    {"line_end_before_the_number_in_its_message", {"\r\n1.5\n", "more\n"}, root_result, "more\n"},
    // An empty message ends the input, also after a whole number with the writer gone; it
    // goes, and the next reader gets what follows it.
    {"number_then_the_end", {"1.5"}, root_result, ""},
    {"empty_message_ends_the_field", {"1.5", "", "more\n"}, root_result, "more\n"},
    {"message_longer_than_a_look",
     {std::string(console_input::look_size + 1000, ' ') + "1.5 rest\n", "more\n"},
     root_result,
     "more\n"},
    {"field_longer_than_a_look",
     {"1.5" + std::string(console_input::look_size * 3, '0') + "e0 rest\n", "more\n"},
     root_result,
     "more\n"},
};

INSTANTIATE_TEST_SUITE_P(Messages, MessageInput, ::testing::ValuesIn(message_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

#if !defined(_WIN32)
#if defined(O_DIRECT)
// A file opened for direct I/O (O_DIRECT) refuses reads into a buffer that is not aligned. The
// program still reads its number, leaves the rest, and leaves the file's flags as they were.
TEST(DirectIoFile, IsReadAndKeepsItsFlags) {
  char path[] = "/tmp/stephensen-direct-XXXXXX";
  const int made = mkstemp(path);
  ASSERT_GE(made, 0);
  ASSERT_TRUE(write_all(made, "1.5\n-2 rest\nmore\n"));
  close(made);
  const int fd = open(path, O_RDONLY | O_DIRECT);
  unlink(path);
  if (fd < 0) GTEST_SKIP() << "no direct I/O on this file system";
  for (const std::string& result : {root_result, default_nan_result}) {
    start_options options;
    options.given_input = fd;
    running_program program(options);
    EXPECT_EQ(program.read_output(), prompt + result);
    EXPECT_EQ(program.wait().code, 0);
  }
  EXPECT_NE(fcntl(fd, F_GETFL) & O_DIRECT, 0);
  ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_DIRECT), 0);
  EXPECT_EQ(read_to_end(fd), " rest\nmore\n");
  close(fd);
}
#endif
#endif

#if defined(_WIN32)
// Standard output a disk file opened for overlapped I/O (a parent's log, as .NET's
// FileOptions.Asynchronous opens it), which refuses a write without an OVERLAPPED: the dialogue
// is written after what the log held, and the pointer is moved past it, as a plain write moves
// it. Also where the parent wrote at offsets of its own and left the pointer at 0, as .NET 6
// and later do ("FileStream no longer synchronizes file offset with OS").
class OutputFileOpenedForOverlappedIo : public ::testing::TestWithParam<bool> {};

TEST_P(OutputFileOpenedForOverlappedIo, GetsTheDialogueAfterWhatItHolds) {
  const bool pointer_kept = GetParam();
  char dir[MAX_PATH], path[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  GetTempFileNameA(dir, "ste", 0, path);
  const HANDLE log = CreateFileA(
      path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(log, INVALID_HANDLE_VALUE);
  const std::string before = "first log line\n";
  OVERLAPPED at{};
  DWORD wrote = 0;
  ASSERT_TRUE(WriteFile(log, before.data(), static_cast<DWORD>(before.size()), &wrote, &at) ||
              (GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(log, &at, &wrote, TRUE)));
  LARGE_INTEGER pointer;
  pointer.QuadPart = pointer_kept ? static_cast<LONGLONG>(before.size()) : 0;
  ASSERT_TRUE(SetFilePointerEx(log, pointer, nullptr, FILE_BEGIN));
  start_options options;
  options.given_output = reinterpret_cast<std::intptr_t>(log);
  {
    running_program program(options);
    ASSERT_TRUE(program.write_input("1.5\n"));
    program.close_input();
    const program_exit e = program.wait(30);
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
  }
  const std::string dialogue = prompt + root_result;
  LARGE_INTEGER after{};
  ASSERT_TRUE(SetFilePointerEx(log, LARGE_INTEGER{}, &after, FILE_CURRENT));
  EXPECT_EQ(after.QuadPart, static_cast<LONGLONG>(before.size() + dialogue.size()));
  const HANDLE reading =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reading, INVALID_HANDLE_VALUE);
  EXPECT_EQ(read_to_end(reading), before + dialogue);
  CloseHandle(reading);
  CloseHandle(log);
}

INSTANTIATE_TEST_SUITE_P(OutputFile, OutputFileOpenedForOverlappedIo, ::testing::Bool(),
                         [](const auto& instance) {
                           return std::string(instance.param
                                                  ? "pointer_after_the_log"
                                                  : "pointer_left_at_0_as_dotnet_leaves_it");
                         });

// An empty message of a message pipe read in message read mode ends the input of the run that
// meets it and goes, as on POSIX systems: after 1.5, an empty message and 2 v, with the writer
// gone, the second run reads nothing and the third reads 2.
TEST(EmptyMessage, OnAMessagePipeEndsOneRunAndGoes) {
  test_input input(input_kind::message_pipe, std::vector<std::string>{"1.5\n", "", "2 v\n"});
  ASSERT_TRUE(input.made());
  for (const std::string& result : {root_result, nan_result, root_result}) {
    expect_one_run(input.program_end(), result);
  }
}

// A named message pipe whose writer stays while the runs read it, as a service's pipe stays
// open: the program reads the client's end, in message or byte read mode.
class message_pipe_kept_open {
 public:
  message_pipe_kept_open(bool message_read_mode, const std::vector<std::string>& messages) {
    const std::string name = "\\\\.\\pipe\\stephensen-kept-" +
                             std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made_);
    server_ = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_MESSAGE | PIPE_WAIT, 1,
                               1 << 16, 1 << 16, 0, nullptr);
    if (server_ == INVALID_HANDLE_VALUE) return;
    reader_ = CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (reader_ == INVALID_HANDLE_VALUE ||
        (message_read_mode && !SetNamedPipeHandleState(reader_, &mode, nullptr, nullptr))) {
      return;
    }
    for (const std::string& m : messages) {
      DWORD wrote = 0;
      if (!WriteFile(server_, m.data(), static_cast<DWORD>(m.size()), &wrote, nullptr)) return;
    }
    ready_ = true;
  }
  ~message_pipe_kept_open() {
    if (reader_ != INVALID_HANDLE_VALUE) CloseHandle(reader_);
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
  }
  message_pipe_kept_open(const message_pipe_kept_open&) = delete;
  message_pipe_kept_open& operator=(const message_pipe_kept_open&) = delete;

  bool ready() const { return ready_; }
  std::intptr_t program_end() const { return reinterpret_cast<std::intptr_t>(reader_); }
  // The bytes left, read as bytes, once the writer has gone.
  std::string rest() {
    CloseHandle(server_);
    server_ = INVALID_HANDLE_VALUE;
    DWORD mode = PIPE_READMODE_BYTE;
    SetNamedPipeHandleState(reader_, &mode, nullptr, nullptr);
    return read_to_end(reader_);
  }

 private:
  static inline int made_ = 0;
  HANDLE server_ = INVALID_HANDLE_VALUE, reader_ = INVALID_HANDLE_VALUE;
  bool ready_ = false;
};

// An empty message with messages behind it, the writer still there: it ends the run that
// meets it and goes, and the next run reads the message behind it.
TEST(EmptyMessage, WithTheWriterStillThereEndsOneRunAndGoes) {
  message_pipe_kept_open pipe(true, {"1.5\n", "", "2 v\n"});
  ASSERT_TRUE(pipe.ready());
  for (const std::string& result : {root_result, nan_result, root_result}) {
    expect_one_run(pipe.program_end(), result);
  }
  EXPECT_EQ(pipe.rest(), "");
}

// A message pipe read in byte read mode is read through its messages, as every byte-mode
// reader reads it: an empty message holds no byte, before the number or inside it, whether
// the writer stays or has gone. (PeekNamedPipe shows nothing at an empty message, while it
// counts the bytes behind it.)
struct BytesOfMessagesCase {
  const char* name;
  std::vector<std::string> messages;
  std::string result;
  std::string rest;
  bool ends_only_with_its_writer = false;  // the number at the very end: read while it stays,
                                           // a byte-mode reader waits for more
};

void PrintTo(const BytesOfMessagesCase& c, std::ostream* os) { *os << c.name; }

class MessagePipeReadAsBytes : public ::testing::TestWithParam<BytesOfMessagesCase> {};

TEST_P(MessagePipeReadAsBytes, ReadsThroughEmptyMessages) {
  const BytesOfMessagesCase& c = GetParam();
  if (!c.ends_only_with_its_writer) {
    SCOPED_TRACE("writer stays");
    message_pipe_kept_open pipe(false, c.messages);
    ASSERT_TRUE(pipe.ready());
    expect_one_run(pipe.program_end(), c.result);
    EXPECT_EQ(pipe.rest(), c.rest);
  }
  {
    SCOPED_TRACE("writer gone");
    test_input input(input_kind::message_pipe_as_bytes, c.messages);
    ASSERT_TRUE(input.made());
    expect_one_run(input.program_end(), c.result);
    EXPECT_EQ(input.rest(), c.rest);
  }
}

const BytesOfMessagesCase bytes_of_messages_cases[] = {
    {"empty_message_first", {"", "1.5 rest\n"}, root_result, " rest\n"},
    // -0, then .9: the field is -0.9 (which ends on the double above the root), not -0.
    {"empty_message_inside_the_number", {"-0", "", ".9 rest\n"}, above_root_result, " rest\n"},
    {"empty_messages_around_the_number", {"", "", "1", "", ".5", "", "\n"}, root_result, "\n"},
    // The writer gone after the number, with an empty message last: the end, not a wait.
    {"number_at_the_end", {"", "1.5"}, root_result, "", true},
};

INSTANTIATE_TEST_SUITE_P(Messages, MessagePipeReadAsBytes,
                         ::testing::ValuesIn(bytes_of_messages_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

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
  // Blocked on its output, the program waits without spinning.
  const double waiting_cpu = settled_cpu_seconds_over(program, 1500);
  std::string out;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
  CloseHandle(read_end);
  ASSERT_GE(out.size(), filled);
  EXPECT_EQ(out.substr(filled), prompt + root_result);
  const program_exit e = program.wait();
  EXPECT_EQ(e.code, 0);
  RecordProperty("wait_cpu_ms", static_cast<int>(waiting_cpu * 1000));
  EXPECT_LT(waiting_cpu, waiting_cpu_limit) << "the wait for room spins";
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
  // Blocked on its output, the program waits without spinning.
  const double waiting_cpu = settled_cpu_seconds_over(program, 1500);
  std::string written;
  char buffer[4096];
  for (pollfd p{out[0], POLLIN, 0}; poll(&p, 1, 10000) > 0;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    written.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  ASSERT_GE(written.size(), filled);
  EXPECT_EQ(written.substr(filled), prompt + root_result);
  const program_exit e = program.wait();
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
  RecordProperty("wait_cpu_ms", static_cast<int>(waiting_cpu * 1000));
  EXPECT_LT(waiting_cpu, waiting_cpu_limit) << "the wait for room spins";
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
  ASSERT_TRUE(write_all(tty.main, "1.5\n"));
  pause_ms(300);
  ASSERT_EQ(tcflow(tty.side, TCOON), 0);
  const std::string expected = prompt + root_result;
  std::string shown;
  char buffer[4096];
  for (pollfd p{tty.main, POLLIN, 0}; shown.size() < expected.size() && poll(&p, 1, 10000) > 0;) {
    const ssize_t n = read(tty.main, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(shown, expected);
  const program_exit e = program.wait();
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
}

#endif

// A number that comes late, in two pieces a second apart, is read whole, and the wait costs
// next to no processor time however the system answers: poll working, poll refused (here
// RLIMIT_NOFILE 0 makes it refuse a single descriptor), poll answering at once with nothing
// ready (a filter that makes it return 0); on Windows an anonymous pipe, which cannot be
// waited on, blocking or in no-wait mode. A program that retried at once would burn the whole
// two seconds.
struct LateNumberCase {
  const char* name;
  bool nonblocking_input;
  long long open_files_limit = -1;
  std::vector<start_options::refusal> refused = {};
  // Poll works: the wait sleeps in it until the input comes, and wakes up no more than that.
  bool poll_waits = false;
};

void PrintTo(const LateNumberCase& c, std::ostream* os) { *os << c.name; }

class LateNumber : public ::testing::TestWithParam<LateNumberCase> {};

TEST_P(LateNumber, IsReadWholeWithLittleProcessorTime) {
  const LateNumberCase& c = GetParam();
  if (c.open_files_limit >= 0 || !c.refused.empty()) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's runtime needs descriptors and calls of its own";
#endif
  }
  if (const char* why = limits_unavailable(c.open_files_limit, c.refused)) GTEST_SKIP() << why;
  start_options options;
  options.nonblocking_input = c.nonblocking_input;
  options.open_files_limit = c.open_files_limit;
  options.refused = c.refused;
  running_program program(options);
  ASSERT_EQ(program.read_output(prompt_length), prompt);
  const double started = program.cpu_seconds_so_far();
  const long woken_before = program.wake_ups_so_far();
  pause_ms(1000);
  const long woken = program.wake_ups_so_far() - woken_before;
  ASSERT_TRUE(program.write_input("1."));
  pause_ms(1000);
  ASSERT_TRUE(program.write_input("5\n"));
  program.close_input();
  EXPECT_EQ(program.read_output(), root_result);
  const program_exit e = program.wait();
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
  ASSERT_GE(e.cpu_seconds, started) << "no processor time measured";
  RecordProperty("wait_cpu_ms", static_cast<int>((e.cpu_seconds - started) * 1000));
  EXPECT_LT(e.cpu_seconds - started, waiting_cpu_limit) << "the wait spins";
  // A pause of 10 ms at a time would wake it about a hundred times a second.
  if (c.poll_waits && woken_before >= 0 && runs_natively()) {
    RecordProperty("wake_ups_in_a_second", static_cast<int>(woken));
    EXPECT_LT(woken, 10) << "the wait wakes up without anything to read";
  }
}

const LateNumberCase late_number_cases[] = {
#if defined(_WIN32)
  {"pipe", false},
  {"no_wait_pipe", true},
#else
  {"pipe", false, -1, {}, true},
  {"nonblocking_pipe", true, -1, {}, true},
  {"nonblocking_pipe_poll_refused", true, 0},
#if defined(__linux__) && defined(__x86_64__)
  {"nonblocking_pipe_poll_answers_at_once", true, -1, {{SYS_poll, 0}, {SYS_ppoll, 0}}},
  {"nonblocking_pipe_poll_always_interrupted", true, -1, poll_interrupted},
#endif
#endif
};

INSTANTIATE_TEST_SUITE_P(Waits, LateNumber, ::testing::ValuesIn(late_number_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

#if defined(__linux__) && defined(__x86_64__)
// A read that keeps saying "not ready" while poll says ready (here a filter makes every read
// of standard input fail with EAGAIN; a regular file always polls ready), or that is
// interrupted every time, never ends, but it must not spin: killed after a second, the
// program has used next to no processor time.
class NeverReady : public ::testing::TestWithParam<int> {};

TEST_P(NeverReady, ReadThatStaysNotReadyCostsLittle) {
  const std::vector<start_options::refusal> refused = {{SYS_read, GetParam(), 0}};
  if (const char* why = limits_unavailable(-1, refused)) GTEST_SKIP() << why;
  test_input input(input_kind::file, "1.5\n");
  start_options options;
  options.given_input = input.program_end();
  options.refused = refused;
  running_program program(options);
  ASSERT_EQ(program.read_output(prompt_length), prompt);
  const double started = program.cpu_seconds_so_far();
  const program_exit e = program.wait(1);
  EXPECT_FALSE(e.exited) << "a read that is never ready ended the run";
  ASSERT_GE(e.cpu_seconds, started);
  RecordProperty("wait_cpu_ms", static_cast<int>((e.cpu_seconds - started) * 1000));
  EXPECT_LT(e.cpu_seconds - started, waiting_cpu_limit) << "the wait spins";
}

INSTANTIATE_TEST_SUITE_P(Answers, NeverReady, ::testing::Values(EAGAIN, EINTR),
                         [](const auto& instance) {
                           return std::string(instance.param == EAGAIN ? "again" : "interrupted");
                         });
#endif

#if !defined(_WIN32)
// Waits until `program` has read `count` more bytes than `before`, so that a hang-up, which
// discards what was not read, discards nothing; where that cannot be seen, a second.
void wait_until_read(const running_program& program, long long before, std::size_t count) {
  if (before < 0) return pause_ms(1000);
  for (int tries = 0; tries < 1000; ++tries) {
    if (program.bytes_read_so_far() >= before + static_cast<long long>(count)) return;
    pause_ms(10);
  }
}

// A terminal without line input and with VMIN 0, as a program that polls for keys leaves it
// when it exits without setting the terminal back: there a read answers 0 bytes while nothing
// has been typed, which is not the end. What is typed, however late and in however many
// pieces, is read as one field; the input ends at a hang-up. The wait costs next to no
// processor time, also where poll is refused (RLIMIT_NOFILE 0).
struct KeysCase {
  const char* name;
  std::string typed_ahead;         // before the program starts
  std::vector<std::string> typed;  // a second apart, after the prompt
  bool hang_up;                    // the terminal is closed after the last piece
  std::string result;
  long long open_files_limit = -1;
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class KeysOnATerminalLeftPolling : public ::testing::TestWithParam<KeysCase> {};

TEST_P(KeysOnATerminalLeftPolling, AreReadAsTyped) {
  const KeysCase& c = GetParam();
  if (c.open_files_limit >= 0) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own";
#endif
  }
  if (const char* why = limits_unavailable(c.open_files_limit, {})) GTEST_SKIP() << why;
  terminal tty(false, 0);
  ASSERT_GE(tty.side, 0) << "no pseudo-terminal";
  ASSERT_TRUE(write_all(tty.main, c.typed_ahead));
  start_options options;
  options.given_input = tty.side;
  options.open_files_limit = c.open_files_limit;
  running_program program(options);
  ASSERT_EQ(program.read_output(prompt_length), prompt);
  const double started = program.cpu_seconds_so_far();
  const long long read_before = program.bytes_read_so_far();
  std::size_t typed = 0;
  for (const std::string& piece : c.typed) {
    pause_ms(1000);
    ASSERT_TRUE(write_all(tty.main, piece));
    typed += piece.size();
  }
  if (c.hang_up) {
    wait_until_read(program, read_before, typed);
    close(tty.main);
    tty.main = -1;
  }
  EXPECT_EQ(program.read_output(), c.result);
  const program_exit e = program.wait(10);
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
  RecordProperty("wait_cpu_ms", static_cast<int>((e.cpu_seconds - started) * 1000));
  EXPECT_LT(e.cpu_seconds - started, waiting_cpu_limit) << "the wait spins";
}

const KeysCase keys_cases[] = {
    {"number_typed_late", "", {"1.5\n"}, false, root_result},
    {"number_typed_late_poll_refused", "", {"1.5\n"}, false, root_result, 0},
    // 1e400 overflows: the read fails, and 1 (a guess nobody typed) must not be read.
    {"field_typed_in_two_pieces", "1", {"e400\n"}, false, nan_result},
    {"field_ended_by_a_hang_up", "", {"1.5"}, true, root_result},
    {"field_ended_by_a_hang_up_poll_refused", "", {"1.5"}, true, root_result, 0},
};

INSTANTIATE_TEST_SUITE_P(Terminal, KeysOnATerminalLeftPolling, ::testing::ValuesIn(keys_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A terminal without line input in every mode of VMIN (bytes a read waits for) and VTIME
// (tenths of a second it waits after the first, or in all with VMIN 0), blocking or not: a
// number typed after the prompt is answered at once. (Poll on such a terminal with VMIN above
// 1 and VTIME 0 waits for VMIN bytes, more than "1.5" and Enter.)
struct RawModeCase {
  const char* name;
  cc_t least, tenths;
  bool nonblocking;
  // Typed after the prompt, 300 ms apart: a key that comes alone after the program waits.
  std::vector<std::string> typed = {"1.5\n"};
};

void PrintTo(const RawModeCase& c, std::ostream* os) { *os << c.name; }

class RawTerminalMode : public ::testing::TestWithParam<RawModeCase> {};

TEST_P(RawTerminalMode, AnswersATypedNumberAtOnce) {
  const RawModeCase& c = GetParam();
  terminal tty(false, c.least, c.tenths);
  ASSERT_GE(tty.side, 0) << "no pseudo-terminal";
  if (c.nonblocking) fcntl(tty.side, F_SETFL, fcntl(tty.side, F_GETFL) | O_NONBLOCK);
  start_options options;
  options.given_input = tty.side;
  running_program program(options);
  ASSERT_EQ(program.read_output(prompt_length), prompt);
  for (const std::string& keys : c.typed) {
    pause_ms(300);
    ASSERT_TRUE(write_all(tty.main, keys));
  }
  EXPECT_EQ(program.read_output(root_result.size()), root_result);
  const program_exit e = program.wait(10);
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
}

const RawModeCase raw_mode_cases[] = {
    {"min_0_time_0", 0, 0, false},
    {"min_0_time_5", 0, 5, false},
    {"min_1_time_0", 1, 0, false},
    {"min_1_time_5", 1, 5, false},
    {"min_2_time_0", 2, 0, false},
    {"min_2_time_5", 2, 5, false},
    {"min_5_time_0", 5, 0, false},
    {"min_5_time_5", 5, 5, false},
    {"min_5_time_0_nonblocking", 5, 0, true},
    {"min_0_time_0_nonblocking", 0, 0, true},
    {"min_2_time_0_nonblocking_last_key_alone", 2, 0, true, {"1.5", "\n"}},
    {"min_5_time_0_nonblocking_key_by_key", 5, 0, true, {"1", ".", "5", "\n"}},
};

INSTANTIATE_TEST_SUITE_P(Terminal, RawTerminalMode, ::testing::ValuesIn(raw_mode_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A canonical terminal whose additional end-of-line character is set (here `stty eol '\t'`):
// a line ended by it is a line, not the end of the input.
TEST(TerminalLine, EndedByTheAdditionalEndOfLineCharacterIsALine) {
  terminal tty;
  ASSERT_GE(tty.side, 0) << "no pseudo-terminal";
  termios mode{};
  ASSERT_EQ(tcgetattr(tty.side, &mode), 0);
  mode.c_cc[VEOL] = '\t';
  ASSERT_EQ(tcsetattr(tty.side, TCSANOW, &mode), 0);
  // Before the number it is a line of white space; after it, the end of the number's line.
  ASSERT_TRUE(write_all(tty.main, "\t1.5\tnext\n"));
  expect_one_run(tty.side, root_result);
  fcntl(tty.side, F_SETFL, fcntl(tty.side, F_GETFL) | O_NONBLOCK);
  EXPECT_EQ(read_to_end(tty.side), "next\n");
}

// A canonical terminal's lines before the number's, blank ones among them, are each read
// whole and skipped: a line of one blank is a line, not the end of the input.
TEST(TerminalLine, BlankLinesBeforeTheNumberAreSkipped) {
  for (const std::string typed : {" \n1.5\nnext\n", "\n\t\n1.5 x\nnext\n"}) {
    SCOPED_TRACE(typed);
    test_input input(input_kind::terminal, typed);
    ASSERT_TRUE(input.made()) << "no pseudo-terminal";
    expect_one_run(input.program_end(), root_result);
    EXPECT_EQ(input.rest(), "next\n");
  }
}

// A terminal whose mode another program switches while the program waits for the number
// (a shell's job control, a full-screen program starting or ending): it is read as it is when
// the number is typed. Switched to line input, the typed line goes whole; switched from it,
// only the character after the number goes.
struct ModeChangeCase {
  const char* name;
  bool canonical_at_first;
  std::string rest;
};

void PrintTo(const ModeChangeCase& c, std::ostream* os) { *os << c.name; }

class TerminalModeChange : public ::testing::TestWithParam<ModeChangeCase> {};

TEST_P(TerminalModeChange, IsReadAsTheModeIsWhenTyped) {
  const ModeChangeCase& c = GetParam();
  terminal tty(c.canonical_at_first);
  ASSERT_GE(tty.side, 0) << "no pseudo-terminal";
  start_options options;
  options.given_input = tty.side;
  running_program program(options);
  ASSERT_EQ(program.read_output(prompt_length), prompt);
  pause_ms(300);  // the program waits in its read
  termios mode{};
  ASSERT_EQ(tcgetattr(tty.side, &mode), 0);
  mode.c_lflag ^= static_cast<tcflag_t>(ICANON);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  ASSERT_EQ(tcsetattr(tty.side, TCSANOW, &mode), 0);
  pause_ms(100);
  ASSERT_TRUE(write_all(tty.main, "1.5 x\nnext\n"));
  EXPECT_EQ(program.read_output(root_result.size()), root_result);
  const program_exit e = program.wait(10);
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
  fcntl(tty.side, F_SETFL, fcntl(tty.side, F_GETFL) | O_NONBLOCK);
  EXPECT_EQ(read_to_end(tty.side), c.rest);
}

const ModeChangeCase mode_change_cases[] = {
    {"raw_then_canonical", false, "next\n"},
    {"canonical_then_raw", true, "x\nnext\n"},
};

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalModeChange, ::testing::ValuesIn(mode_change_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A non-blocking terminal without line input whose VMIN is 5 is polled 10 ms at a time (poll
// there waits for 5 bytes); switched to line input while the program waits, poll answers once
// a line is there, and the wait sleeps until then instead of waking 100 times a second.
TEST(TerminalModeChange, ToLineInputWaitsWithoutWakingUp) {
  terminal tty(false, 5, 0);
  ASSERT_GE(tty.side, 0) << "no pseudo-terminal";
  fcntl(tty.side, F_SETFL, fcntl(tty.side, F_GETFL) | O_NONBLOCK);
  start_options options;
  options.given_input = tty.side;
  running_program program(options);
  ASSERT_EQ(program.read_output(prompt_length), prompt);
  if (program.wake_ups_so_far() < 0) GTEST_SKIP() << "wake-ups cannot be counted here";
  termios mode{};
  ASSERT_EQ(tcgetattr(tty.side, &mode), 0);
  mode.c_lflag |= static_cast<tcflag_t>(ICANON);
  ASSERT_EQ(tcsetattr(tty.side, TCSANOW, &mode), 0);
  pause_ms(300);  // the wait under way has run out, and the next is made in line mode
  const long before = program.wake_ups_so_far();
  pause_ms(1000);
  const long wake_ups = program.wake_ups_so_far() - before;
  ASSERT_TRUE(write_all(tty.main, "1.5\n"));
  EXPECT_EQ(program.read_output(root_result.size()), root_result);
  EXPECT_LT(wake_ups, 20) << "the wait polls as it did without line input";
  const program_exit e = program.wait(10);
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
}

// A canonical terminal's end-of-file character (Ctrl-D) in mid-line hands over what was typed,
// and the read goes on, as every reader of a terminal reads on: the input ends at a Ctrl-D on
// an empty line. A field typed on after it is one field with what came before.
struct CtrlDCase {
  const char* name;
  std::string typed;
  std::string result;
  std::string rest;
};

void PrintTo(const CtrlDCase& c, std::ostream* os) { *os << c.name; }

class TerminalCtrlD : public ::testing::TestWithParam<CtrlDCase> {};

TEST_P(TerminalCtrlD, InMidLineIsNoEnd) {
  const CtrlDCase& c = GetParam();
  test_input input(input_kind::terminal, c.typed);
  ASSERT_TRUE(input.made()) << "no pseudo-terminal";
  expect_one_run(input.program_end(), c.result);
  EXPECT_EQ(input.rest(), c.rest);
}

const CtrlDCase ctrl_d_cases[] = {
    {"then_on_the_empty_line", "1.5\x04\x04next\n", root_result, "next\n"},
    {"then_the_rest_of_the_line", "1.5\x04 x\nnext\n", root_result, "next\n"},
    // 1e1, Ctrl-D, 54: the field is 1e154, whose run ends on not-a-number; 10 was not typed.
    {"inside_the_field",
     "1e1\x04"
     "54\nnext\n",
     default_nan_result, "next\n"},
    {"alone_on_the_empty_line", "\x04next\n", nan_result, "next\n"},
};

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalCtrlD, ::testing::ValuesIn(ctrl_d_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Keys typed while the terminal had no line input (a shell's line editor held it) wait in its
// queue unmarked, their Enters still CR; once line input is back, Linux hands them out as one
// "line" without a line end. Read a byte at a time, a CR ends the line where the terminal maps
// CR to NL (it can only be an Enter that came before the mapping), and the next line stays.
// Types `typed` into the raw terminal `tty` without the CR-to-NL mapping, as a line editor
// holds it, then gives it line input back, in the mode `line_mode` makes of it.
void queue_raw_then_give_line_input(const terminal& tty, const std::string& typed,
                                    const std::function<void(termios&)>& line_mode) {
  termios mode{};
  ASSERT_EQ(tcgetattr(tty.side, &mode), 0);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  ASSERT_EQ(tcsetattr(tty.side, TCSANOW, &mode), 0);
  ASSERT_TRUE(write_all(tty.main, typed));
  pause_ms(100);
  mode.c_lflag |= static_cast<tcflag_t>(ICANON);
  line_mode(mode);
  ASSERT_EQ(tcsetattr(tty.side, TCSANOW, &mode), 0);
}

struct TypedWhileRawCase {
  const char* name;
  std::string typed;
  bool maps_cr_to_nl;
  std::string rest;
};

void PrintTo(const TypedWhileRawCase& c, std::ostream* os) { *os << c.name; }

class TerminalTypedWhileRaw : public ::testing::TestWithParam<TypedWhileRawCase> {};

TEST_P(TerminalTypedWhileRaw, ReadToTheFirstEnterOnly) {
  const TypedWhileRawCase& c = GetParam();
  terminal tty(false);
  ASSERT_GE(tty.side, 0) << "no pseudo-terminal";
  queue_raw_then_give_line_input(tty, c.typed, [&c](termios& mode) {
    if (c.maps_cr_to_nl) mode.c_iflag |= static_cast<tcflag_t>(ICRNL);
  });
  if (HasFatalFailure()) return;
  // Where no Enter ends the line, a line feed typed later does.
  std::thread line_end_later;
  if (!c.maps_cr_to_nl)
    line_end_later = std::thread([&] {
      pause_ms(500);
      write_all(tty.main, "\n");
    });
  expect_one_run(tty.side, root_result);
  if (line_end_later.joinable()) line_end_later.join();
  fcntl(tty.side, F_SETFL, fcntl(tty.side, F_GETFL) | O_NONBLOCK);
  EXPECT_EQ(read_to_end(tty.side), c.rest);
}

const TypedWhileRawCase typed_while_raw_cases[] = {
    {"enter_ends_the_line", "1.5 x\rnext\r", true, "next\r"},
    {"enter_right_after_the_number", "1.5\rnext\r", true, "next\r"},
    // Without the mapping a CR ends no line: the line goes on to the line feed that ends it.
    {"cr_kept_as_it_is", "1.5 x\rnext\r", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalTypedWhileRaw,
                         ::testing::ValuesIn(typed_while_raw_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A line editor's keys typed while the terminal had no line input wait in its queue as typed;
// once line input is back, Linux hands them out unedited. Each acts as it does in line mode, as
// the terminal's mode names it: erase (a UTF-8 character whole under IUTF8), kill, word erase
// and literal-next under IEXTEN, Ctrl-D on an empty line (the end: what follows stays) and in
// mid-line (hands over: the field goes on). A key set to _POSIX_VDISABLE is none. The results
// tell the lines apart: 1.5 is the root, -2 is not-a-number with its sign, a failed read nan.
struct KeysQueuedRawCase {
  const char* name;
  std::string typed;
  std::string result;
  std::string rest;
  void (*mode_back)(termios&) = nullptr;  // the mode, as line input comes back
};

void PrintTo(const KeysQueuedRawCase& c, std::ostream* os) { *os << c.name; }

class TerminalKeysQueuedRaw : public ::testing::TestWithParam<KeysQueuedRawCase> {};

TEST_P(TerminalKeysQueuedRaw, ActAsInLineMode) {
  const KeysQueuedRawCase& c = GetParam();
  terminal tty(false);
  ASSERT_GE(tty.side, 0) << "no pseudo-terminal";
  queue_raw_then_give_line_input(tty, c.typed, [&c](termios& mode) {
    mode.c_lflag |= static_cast<tcflag_t>(IEXTEN);
    mode.c_iflag |= static_cast<tcflag_t>(ICRNL);
    if (c.mode_back != nullptr) c.mode_back(mode);
  });
  if (HasFatalFailure()) return;
  expect_one_run(tty.side, c.result);
  fcntl(tty.side, F_SETFL, fcntl(tty.side, F_GETFL) | O_NONBLOCK);
  EXPECT_EQ(read_to_end(tty.side), c.rest);
}

const KeysQueuedRawCase keys_queued_raw_cases[] = {
    {"erase",
     "-2\x7f\x7f"
     "1.5\rnext\r",
     root_result, "next\r"},
    {"erase_on_an_empty_line_is_nothing",
     "\x7f\x7f"
     "1.5\rnext\r",
     root_result, "next\r"},
    // é is two bytes: under IUTF8 one erase takes both, and the line is -2.
    {"erase_a_utf8_character",
     "-\xc3\xa9\x7f"
     "2\rnext\r",
     default_nan_result, "next\r", [](termios& m) { m.c_iflag |= static_cast<tcflag_t>(IUTF8); }},
    {"erase_a_byte_without_iutf8",
     "-\xc3\xa9\x7f"
     "2\rnext\r",
     nan_result, "next\r", [](termios& m) { m.c_iflag &= ~static_cast<tcflag_t>(IUTF8); }},
    {"kill",
     "-2 x\x15"
     "1.5\rnext\r",
     root_result, "next\r"},
    // As Linux erases words: "x", then " 2", then "-".
    {"word_erase",
     "-2 x\x17\x17\x17"
     "1.5\rnext\r",
     root_result, "next\r"},
    {"word_erase_without_iexten_is_a_byte",
     "-2 x\x17\x17\x17"
     "1.5\rnext\r",
     default_nan_result, "next\r", [](termios& m) { m.c_lflag &= ~static_cast<tcflag_t>(IEXTEN); }},
    // Ctrl-D in mid-line: 1e1 and 54 are one field, 1e154.
    {"eof_in_mid_line",
     "1e1\x04"
     "54\rnext\r",
     default_nan_result, "next\r"},
    // Ctrl-D on an empty line: the end, and the line after it is the shell's.
    {"eof_on_an_empty_line", "\x04next\r", nan_result, "next\r"},
    {"eof_on_a_line_erased", "-2\x7f\x7f\x04next\r", nan_result, "next\r"},
    {"eof_after_a_line", "\r\x04next\r", nan_result, "next\r"},
    // A key after literal-next is a byte of the line: the kill stays, the -2 before it too.
    {"literal_next_before_kill",
     "-2\x16\x15"
     "1.5\rnext\r",
     default_nan_result, "next\r"},
    {"literal_next_before_eof", "\x16\x04next\rmore\r", nan_result, "more\r"},
    {"literal_next_without_iexten_is_a_byte",
     "-2\x16\x15"
     "1.5\rnext\r",
     root_result, "next\r", [](termios& m) { m.c_lflag &= ~static_cast<tcflag_t>(IEXTEN); }},
    {"disabled_erase_is_no_key",
     "-2\x7f\x7f"
     "1.5\rnext\r",
     default_nan_result, "next\r", [](termios& m) { m.c_cc[VERASE] = _POSIX_VDISABLE; }},
    // _POSIX_VDISABLE is itself a byte (0 on Linux), which a disabled key never matches.
    {"disabled_kill_matches_no_byte",
     std::string("-2\0"
                 "1.5\rnext\r",
                 12),
     default_nan_result, "next\r", [](termios& m) { m.c_cc[VKILL] = _POSIX_VDISABLE; }},
    {"disabled_eof_is_no_key", "\x04next\rmore\r", nan_result, "more\r",
     [](termios& m) { m.c_cc[VEOF] = _POSIX_VDISABLE; }},
    // The additional end-of-line character ends the number's line: the next stays.
    {"additional_end_of_line_after_the_number", "1.5 x\tnext\r", root_result, "next\r",
     [](termios& m) { m.c_cc[VEOL] = '\t'; }},
    // A CR the terminal ignores ends no line, though it maps CR to NL: the line goes on to the
    // line feed.
    {"cr_ignored", "1.5 x\rnext\nmore\r", root_result, "more\r",
     [](termios& m) { m.c_iflag |= static_cast<tcflag_t>(IGNCR); }},
};

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalKeysQueuedRaw,
                         ::testing::ValuesIn(keys_queued_raw_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A long datagram, read whole whether it is looked at or, where the look is refused, read in
// room as long as the socket says the message is: the number at its end is read, and the next
// message stays. The longest a Linux sender can send by default (its buffer, 208 KiB, less 32
// bytes) is read in the memory the README promises; a longer one, which only a sender with a
// larger buffer can send, is longer than the receiver's buffer too (Linux bounds an AF_UNIX
// datagram by the sender's buffer alone).
struct LongMessageCase {
  const char* name;
  std::size_t length;
  bool larger_sender_buffer;
  std::vector<start_options::refusal> refused = {};
  bool sent_late = false;  // sent once the program waits for it
};

void PrintTo(const LongMessageCase& c, std::ostream* os) { *os << c.name; }

class LongMessage : public ::testing::TestWithParam<LongMessageCase> {};

TEST_P(LongMessage, IsReadWholeAndTheNextStays) {
  const LongMessageCase& c = GetParam();
  if (const char* why = limits_unavailable(-1, c.refused)) GTEST_SKIP() << why;
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool sanitized = true;
#else
  constexpr bool sanitized = false;
#endif
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, ends), 0);
  const std::string message = std::string(c.length - 4, ' ') + "1.5\n";
  bool roomy = !c.larger_sender_buffer;
#if defined(SO_SNDBUFFORCE)
  int room = 1 << 20;
  if (c.larger_sender_buffer) {
    roomy = setsockopt(ends[1], SOL_SOCKET, SO_SNDBUFFORCE, &room, sizeof room) == 0;
  }
#endif
  const auto send_message = [&] {
    return send(ends[1], message.data(), message.size(), 0) == ssize_t(message.size());
  };
  if (!roomy || (!c.sent_late && !send_message())) {
    close(ends[0]);
    close(ends[1]);
    GTEST_SKIP() << "no sender buffer here for a datagram of " << message.size() << " bytes";
  }
  start_options options;
  options.given_input = ends[0];
  options.refused = c.refused;
  options.measure_peak = runs_natively() && !sanitized;
  running_program program(options);
  if (c.sent_late) {
    ASSERT_EQ(program.read_output(prompt_length), prompt);
    pause_ms(300);  // the program waits
    ASSERT_TRUE(send_message());
  }
  // Where the first fills the sender's buffer, the next goes once the program has taken it.
  std::thread next([writer = ends[1]] { send(writer, "more\n", 5, 0); });
  const std::string answer = (c.sent_late ? "" : prompt) + root_result;
  EXPECT_EQ(program.read_output(answer.size()), answer);
  const program_exit e = program.wait();
  EXPECT_EQ(e.code, 0);
  next.join();
  char rest[16];
  EXPECT_EQ(recv(ends[0], rest, sizeof rest, MSG_DONTWAIT), 5);
  close(ends[0]);
  close(ends[1]);
  if (!options.measure_peak) return;
  EXPECT_GT(e.peak_kib, 0) << "the program's peak memory could not be read";
  RecordProperty("peak_kib", static_cast<int>(e.peak_kib));
  if (!c.larger_sender_buffer) {
    EXPECT_LT(e.peak_kib, 2 * 1024);
  }
}

const LongMessageCase long_message_cases[] = {
    {"longest_a_default_sender_sends", 212'992 - 32, false},
    {"longer_than_the_receive_buffer", 300'004, true},
    {"longer_than_the_receive_buffer_look_refused", 300'004, true, {message_look_refused}},
    // Read with room for what the socket says is queued, once something is: a message longer
    // than a look that comes while the read waits is not cut at a look's length.
    {"longer_than_a_look_sent_late_look_refused",
     console_input::look_size + 4'000,
     false,
     {message_look_refused},
     true},
};

INSTANTIATE_TEST_SUITE_P(Messages, LongMessage, ::testing::ValuesIn(long_message_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });
#endif

#if !defined(_WIN32)
// Where the look into a message socket is refused, each message is read, and so gone, before
// the reader sees it: a message of which nothing is used goes too. (Looked at, it stays.)
TEST(MessageLookRefused, AnUnusedMessageGoes) {
  if (const char* why = limits_unavailable(-1, {message_look_refused})) GTEST_SKIP() << why;
  for (const bool look_refused : {false, true}) {
    test_input input(input_kind::datagram, std::vector<std::string>{"1.5", "\n", "more\n"});
    start_options options;
    options.given_input = input.program_end();
    if (look_refused) options.refused = {message_look_refused};
    running_program program(options);
    EXPECT_EQ(program.read_output(), prompt + root_result);
    EXPECT_EQ(program.wait().code, 0);
    EXPECT_EQ(input.rest(), look_refused ? "more\n" : "\nmore\n");
  }
}
#endif

#if defined(__linux__) && defined(__x86_64__)
// Bytes looked at that are gone when the program takes them (here a filter answers EAGAIN to
// splice on standard input, as the call answers once another reader has emptied the pipe), or
// a take that is interrupted every time it is tried: the program must not convert a field it
// could not take, nor spin. The read fails, and it says nan.
class TakeFails : public ::testing::TestWithParam<int> {};

TEST_P(TakeFails, TheReadFails) {
  const std::vector<start_options::refusal> refused = {{SYS_splice, GetParam(), 0}};
  if (const char* why = limits_unavailable(-1, refused)) GTEST_SKIP() << why;
  if (!STEPHENSEN_LINUX_IO) GTEST_SKIP() << "a pipe is read, not looked into, here";
  test_input input(input_kind::pipe, "1.5\n");
  start_options options;
  options.refused = refused;
  expect_one_run(input.program_end(), nan_result, options);
}

INSTANTIATE_TEST_SUITE_P(Answers, TakeFails, ::testing::Values(EAGAIN, EINTR),
                         [](const auto& instance) {
                           return std::string(instance.param == EAGAIN ? "gone" : "interrupted");
                         });
#endif

#if defined(__linux__) && STEPHENSEN_LINUX_IO
// A pipe in packet mode that cannot be looked into (one descriptor left where the look's own
// pipe needs two, or tee refused) is taken a byte at a time without losing a packet's rest: a
// read of one byte would take the whole packet and hand out its first byte alone, here the
// lone sign "-", a failed read, for "-2". The byte after the number goes, as from any pipe
// read a byte at a time.
struct PacketCase {
  const char* name;
  long long open_files_limit;
  std::vector<start_options::refusal> refused;
};

void PrintTo(const PacketCase& c, std::ostream* os) { *os << c.name; }

class PacketPipeWithoutALook : public ::testing::TestWithParam<PacketCase> {};

TEST_P(PacketPipeWithoutALook, KeepsTheRestOfEachPacket) {
  const PacketCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (c.open_files_limit >= 0) GTEST_SKIP() << "the sanitizer's runtime needs descriptors";
#endif
  if (const char* why = limits_unavailable(c.open_files_limit, c.refused)) GTEST_SKIP() << why;
  test_input input(input_kind::packet_pipe, std::vector<std::string>{"-2 rest", "more\n"});
  if (!input.made()) GTEST_SKIP() << "no packet pipes here";
  start_options options;
  options.open_files_limit = c.open_files_limit;
  options.refused = c.refused;
  expect_one_run(input.program_end(), default_nan_result, options);
  EXPECT_EQ(input.rest(), "restmore\n");
}

const PacketCase packet_cases[] = {
    {"no_descriptor_for_a_look", 4, {}},
    {"tee_refused", -1, {tee_refused}},
};

INSTANTIATE_TEST_SUITE_P(Packets, PacketPipeWithoutALook, ::testing::ValuesIn(packet_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// The same pipe taken a byte at a time reaches the end of its input: a number that ends with
// the input, and an input of blanks alone (the read fails), each without a look.
class PipeWithoutALookEnds : public ::testing::TestWithParam<PacketCase> {};

TEST_P(PipeWithoutALookEnds, WithTheLastByte) {
  const PacketCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (c.open_files_limit >= 0) GTEST_SKIP() << "the sanitizer's runtime needs descriptors";
#endif
  if (const char* why = limits_unavailable(c.open_files_limit, c.refused)) GTEST_SKIP() << why;
  for (const auto& [text, result] :
       {std::pair<std::string, std::string>{"1.5", root_result}, {" \n\t ", nan_result}}) {
    SCOPED_TRACE(text);
    test_input input(input_kind::pipe, text);
    start_options options;
    options.open_files_limit = c.open_files_limit;
    options.refused = c.refused;
    expect_one_run(input.program_end(), result, options);
  }
}

INSTANTIATE_TEST_SUITE_P(Pipes, PipeWithoutALookEnds, ::testing::ValuesIn(packet_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });
#endif

#if !defined(_WIN32)
// An empty message ends the input of the run that meets it, and goes with it: the next run
// reads the messages after it. So whether the message socket is looked into or, where the
// look is refused, read; the sender stays open, so a run that read on past an empty message
// would take the next reader's message, or wait for ever.
TEST(EmptyMessage, EndsOneRunAndGoes) {
  for (const bool look_refused : {false, true}) {
    SCOPED_TRACE(look_refused ? "look refused" : "looked into");
    if (look_refused && limits_unavailable(-1, {message_look_refused})) continue;
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, ends), 0);
    for (const std::string message : {"", "1.5", "", "more\n"}) {
      ASSERT_EQ(send(ends[1], message.data(), message.size(), 0), ssize_t(message.size()));
    }
    for (const std::string& result : {nan_result, root_result}) {
      start_options options;
      if (look_refused) options.refused = {message_look_refused};
      expect_one_run(ends[0], result, options);
    }
    char rest[16];
    EXPECT_EQ(recv(ends[0], rest, sizeof rest, MSG_DONTWAIT), 5);
    close(ends[0]);
    close(ends[1]);
  }
}
#endif

#if defined(__linux__)
// Limits a run must live within, natively (under an emulator they would be the emulator's),
// and not under the sanitizers, whose runtime needs room of its own.
const char* native_limits_unavailable() {
#if defined(__SANITIZE_ADDRESS__)
  return "the sanitizer's runtime needs memory and stack of its own";
#else
  return runs_natively() ? nullptr : "the limit would be the emulator's";
#endif
}

// A stack of 16 KiB (ulimit -s 16) is enough for a run from every kind of input: what a take
// needs room for is not on the stack.
TEST(SmallStack, EveryInputIsRead) {
  if (const char* why = native_limits_unavailable()) GTEST_SKIP() << why;
  for (const input_kind kind : {input_kind::file, input_kind::pipe, input_kind::socket}) {
    SCOPED_TRACE(name_of(kind));
    test_input input(kind, "1.5\n");
    start_options options;
    options.stack_limit = 16 * 1024;
    expect_one_run(input.program_end(), root_result, options);
  }
}

// A message longer than the memory left (ulimit -v a little above what a run needs) fails the
// field, and the run still ends with 0: nothing made up, no abort. So also where the field
// began in a message before it (1. and then 5...): the 1 read so far must not be used.
TEST(NoMemoryForAMessage, FailsTheField) {
  if (const char* why = native_limits_unavailable()) GTEST_SKIP() << why;
  long needed_kib = -1;
  {
    test_input input(input_kind::datagram, "1.5\n");
    start_options options;
    options.given_input = input.program_end();
    options.measure_peak = true;
    running_program program(options);
    EXPECT_EQ(program.read_output(prompt_length + root_result.size()), prompt + root_result);
    needed_kib = program.wait().peak_virtual_kib;
  }
  ASSERT_GT(needed_kib, 0) << "the program's address space could not be read";
  const std::string long_message = "5" + std::string(212'960 - 2, '0') + "\n";
  for (const std::vector<std::string>& messages :
       {std::vector<std::string>{std::string(212'960 - 4, ' ') + "1.5\n"},
        std::vector<std::string>{"1.", long_message}}) {
    SCOPED_TRACE(messages.size() == 1 ? "one long message" : "a field across two messages");
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, ends), 0);
    bool sent = true;
    for (const std::string& message : messages) {
      sent = sent && send(ends[1], message.data(), message.size(), 0) == ssize_t(message.size());
    }
    if (!sent) {
      close(ends[0]);
      close(ends[1]);
      GTEST_SKIP() << "no sender buffer here for a datagram of " << long_message.size() << " bytes";
    }
    start_options options;
    options.given_input = ends[0];
    options.address_space_limit = (needed_kib + 128) * 1024;
    running_program program(options);
    EXPECT_EQ(program.read_output(), prompt + nan_result);
    const program_exit e = program.wait(10);
    close(ends[0]);
    close(ends[1]);
    ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
    EXPECT_EQ(e.code, 0);
  }
}

// A pipe looked into many times (a field typed in pieces) has one pipe of the program's own
// for its looks, made at the first: the program's descriptors stay as many.
TEST(PipeLooks, KeepTheirDescriptors) {
  if (!runs_natively()) GTEST_SKIP() << "the descriptors would be the emulator's";
  running_program program;
  ASSERT_EQ(program.read_output(prompt_length), prompt);
  pause_ms(100);
  const long at_first = program.open_descriptors();
  ASSERT_GT(at_first, 0) << "the program's descriptors could not be counted";
  for (const char* piece : {"1", ".", "5", "0", "0"}) {
    ASSERT_TRUE(program.write_input(piece));
    pause_ms(100);
    EXPECT_EQ(program.open_descriptors(), at_first) << "after " << piece;
  }
  ASSERT_TRUE(program.write_input("\n"));
  EXPECT_EQ(program.read_output(), root_result);
  EXPECT_EQ(program.wait().code, 0);
}
#endif

}  // namespace
