// The program among others: standard input shared with whoever reads it next, standard output
// that is not ready when the program writes, and waits that must not spin.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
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
#else
const start_options::refusal tee_refused{-1, 0};
const start_options::refusal peek_refused{-1, 0};
const start_options::refusal message_look_refused{-1, 0};
const start_options::refusal splice_refused{-1, 0};
#endif

// Why the limits and refusals a case asks for cannot be had here; nothing where they can.
const char* limits_unavailable(long long open_files_limit,
                               const std::vector<start_options::refusal>& refused) {
  if (open_files_limit >= 0 && !runs_natively())
    return "the descriptor limit would be the emulator's";
  if (!refused.empty() && !refusing_calls_works())
    return "no system-call filter for this target here";
  return nullptr;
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
};

void PrintTo(const SharedInputCase& c, std::ostream* os) { *os << c.name; }

class SharedInput : public ::testing::TestWithParam<SharedInputCase> {};

TEST_P(SharedInput, EachRunTakesOnlyItsOwnNumber) {
  const SharedInputCase& c = GetParam();
  if (const char* why = limits_unavailable(c.open_files_limit, c.refused)) GTEST_SKIP() << why;
  const std::string text = "1.5\n-2 rest\nmore\n";
  test_input input(c.kind, text);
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
    // Read through a handle of the program's own, opened without those flags.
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
    // Taken with a read that is checked instead: what stays is the same.
    {"pipe_with_splice_refused", input_kind::pipe, false, -1, {splice_refused}},
#if STEPHENSEN_LINUX_IO
    // Part of a write taken from a packet pipe by splice: the rest of the write stays.
    {"packet_pipe", input_kind::packet_pipe},
#endif
    {"socket_with_peek_refused", input_kind::socket, true, -1, {peek_refused}},
    // Each message read whole with read(), one at a time, and gone once read: what stays is
    // the same here only because each message the runs read holds part of their number.
    {"datagram_socket_with_look_refused", input_kind::datagram, false, -1, {message_look_refused}},
    // The message looked at is taken with read() instead of recv(): it still goes.
    {"datagram_socket_with_take_refused", input_kind::datagram, false, -1, {peek_refused}},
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
    start_options options;
    options.given_input = input.program_end();
    running_program program(options);
    EXPECT_EQ(program.read_output(), prompt + c.result);
    const program_exit e = program.wait(10);
    ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(input.rest(), c.rest);
  }
}

const MessageCase message_cases[] = {
    // Read a byte at a time, a datagram gave its first byte and lost the rest: 1.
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
  pause_ms(1000);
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
}

const LateNumberCase late_number_cases[] = {
#if defined(_WIN32)
  {"pipe", false},
  {"no_wait_pipe", true},
#else
  {"pipe", false},
  {"nonblocking_pipe", true},
  {"nonblocking_pipe_poll_refused", true, 0},
#if defined(__linux__) && defined(__x86_64__)
  {"nonblocking_pipe_poll_answers_at_once", true, -1, {{SYS_poll, 0}, {SYS_ppoll, 0}}},
  {"nonblocking_pipe_poll_always_interrupted", true, -1, {{SYS_poll, EINTR}, {SYS_ppoll, EINTR}}},
#endif
#endif
};

INSTANTIATE_TEST_SUITE_P(Waits, LateNumber, ::testing::ValuesIn(late_number_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

#if defined(__linux__) && defined(__x86_64__)
// A read that keeps saying "not ready" while poll says ready (here a filter makes every read
// of standard input fail with EAGAIN; a regular file always polls ready) never ends, but it
// must not spin: killed after a second, the program has used next to no processor time.
TEST(NeverReady, ReadThatStaysNotReadyCostsLittle) {
  const std::vector<start_options::refusal> refused = {{SYS_read, EAGAIN, 0}};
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
#endif

#if !defined(_WIN32)
// A terminal without line input and with VMIN 0, as a program that polls for keys leaves it
// when it exits without setting the terminal back: there a read answers 0 bytes while nothing
// has been typed, which is not the end. What is typed, however late and in however many
// pieces, is read as one field; the input ends at a hang-up.
struct KeysCase {
  const char* name;
  std::string typed_ahead;         // before the program starts
  std::vector<std::string> typed;  // a second apart, after the prompt
  bool hang_up;                    // the terminal is closed after the last piece
  std::string result;
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class KeysOnATerminalLeftPolling : public ::testing::TestWithParam<KeysCase> {};

TEST_P(KeysOnATerminalLeftPolling, AreReadAsTyped) {
  const KeysCase& c = GetParam();
  terminal tty(false, 0);
  ASSERT_GE(tty.side, 0) << "no pseudo-terminal";
  ASSERT_TRUE(write_all(tty.main, c.typed_ahead));
  start_options options;
  options.given_input = tty.side;
  running_program program(options);
  ASSERT_EQ(program.read_output(prompt_length), prompt);
  for (const std::string& piece : c.typed) {
    pause_ms(1000);
    ASSERT_TRUE(write_all(tty.main, piece));
  }
  if (c.hang_up) {
    pause_ms(1000);  // a hang-up discards what the program has not read yet
    close(tty.main);
    tty.main = -1;
  }
  EXPECT_EQ(program.read_output(), c.result);
  const program_exit e = program.wait(10);
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
}

const KeysCase keys_cases[] = {
    {"number_typed_late", "", {"1.5\n"}, false, root_result},
    // 1e400 overflows: the read fails, and 1 (a guess nobody typed) must not be read.
    {"field_typed_in_two_pieces", "1", {"e400\n"}, false, nan_result},
    {"field_ended_by_a_hang_up", "", {"1.5"}, true, root_result},
};

INSTANTIATE_TEST_SUITE_P(Terminal, KeysOnATerminalLeftPolling, ::testing::ValuesIn(keys_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A canonical terminal's end-of-file character (Ctrl-D) typed after the number, with no Enter:
// the read hands out the number without a line end. The field ends there, as at the end of the
// input, and the line typed after it stays for the shell.
TEST(TerminalLine, EndedByTheEndOfFileCharacterLeavesTheNextLine) {
  test_input input(input_kind::terminal, "1.5\x04next\n");
  ASSERT_TRUE(input.made()) << "no pseudo-terminal";
  start_options options;
  options.given_input = input.program_end();
  running_program program(options);
  EXPECT_EQ(program.read_output(), prompt + root_result);
  const program_exit e = program.wait(10);
  ASSERT_TRUE(e.exited) << "killed by signal " << e.code;
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(input.rest(), "next\n");
}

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
  if (!roomy || send(ends[1], message.data(), message.size(), 0) != ssize_t(message.size())) {
    close(ends[0]);
    close(ends[1]);
    GTEST_SKIP() << "no sender buffer here for a datagram of " << message.size() << " bytes";
  }
  // Where the first fills the sender's buffer, the next goes once the program has taken it.
  std::thread next([writer = ends[1]] { send(writer, "more\n", 5, 0); });
  start_options options;
  options.given_input = ends[0];
  options.refused = c.refused;
  options.measure_peak = runs_natively() && !sanitized;
  running_program program(options);
  EXPECT_EQ(program.read_output(prompt_length + root_result.size()), prompt + root_result);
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
// splice on standard input, as the call answers once another reader has emptied the pipe):
// the program must not convert a field it could not take. The read fails, and it says nan.
TEST(TakeFails, TheReadFails) {
  const std::vector<start_options::refusal> refused = {{SYS_splice, EAGAIN, 0}};
  if (const char* why = limits_unavailable(-1, refused)) GTEST_SKIP() << why;
  if (!STEPHENSEN_LINUX_IO) GTEST_SKIP() << "a pipe is read, not looked into, here";
  test_input input(input_kind::pipe, "1.5\n");
  start_options options;
  options.given_input = input.program_end();
  options.refused = refused;
  running_program program(options);
  EXPECT_EQ(program.read_output(), prompt + nan_result);
  EXPECT_EQ(program.wait().code, 0);
}
#endif

}  // namespace
