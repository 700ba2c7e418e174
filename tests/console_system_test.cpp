// The console's rule for waiting, driven with scripted answers: the call is tried first, a wait
// (poll on POSIX systems, a pause on Windows) only decides when to try it again, and however
// the system answers a long wait never spins. Also the checked take, which every way that
// looks without taking uses. The timing tests in shared_streams_test run the same code in the
// program; these say exactly which wait follows which answer.
#include "platform/console_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#if defined(_WIN32)
#include "platform/console_windows.h"
#include "platform/waits_windows.h"
#else
#include "platform/waits_posix.h"
#endif

namespace {

// Every step, in order: c a try of the call, W a wait for readiness (poll), P a pause.
struct script {
  std::string steps;
};

TEST(TakeChecked, TakesInPiecesAndChecksEach) {
  const std::string looked = "1.5e10";
  struct case_of {
    const char* name;
    std::vector<std::string> pieces;  // what each call hands over; "" answers 0, "-" fails
    bool taken;
  };
  const case_of cases[] = {
      {"whole", {"1.5e10"}, true},
      {"in_pieces", {"1.", "5e", "10"}, true},
      {"a_piece_that_differs", {"1.", "6e10"}, false},
      // A piece of one byte is checked as any other: first, in the middle, and last.
      {"a_first_byte_that_differs", {"2"}, false},
      {"a_one_byte_piece_that_differs", {"1.", "6"}, false},
      {"a_last_byte_that_differs", {"1.5e1", "1"}, false},
      {"one_byte_pieces", {"1", ".", "5", "e", "1", "0"}, true},
      {"gone_half_way", {"1.5", ""}, false},
      {"failed_half_way", {"1.5", "-"}, false},
  };
  for (const case_of& c : cases) {
    SCOPED_TRACE(c.name);
    console_system::take_room room;
    std::size_t call = 0;
    const bool taken = console_system::take_checked(
        room, looked.data(), looked.size(), [&](char* into, std::size_t size) -> long {
          const std::string& piece = c.pieces.at(call++);
          if (piece == "-") return -1;
          EXPECT_LE(piece.size(), size) << "handed more than was asked for";
          piece.copy(into, piece.size());
          return static_cast<long>(piece.size());
        });
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(call, c.pieces.size()) << "took on after a failure, or stopped early";
  }
}

#if defined(_WIN32)
// A file pointer placed on a handle that takes only whole sectors of its volume (one opened
// with FILE_FLAG_NO_BUFFERING, on Windows; Wine takes any position) is left at the first
// sector's start after the number, never before it, by the volume's own sector size; on a
// handle that takes any, right after it.
TEST(PlaceFilePointer, NeverBeforeTheOffset) {
  struct case_of {
    long long offset, sector, placed;
    std::vector<long long> tried;
  };
  const case_of cases[] = {
      {4, 4096, 4096, {4, 4096}},      {4, 512, 512, {4, 512}},          {4096, 4096, 4096, {4096}},
      {5000, 512, 5120, {5000, 5120}}, {5000, 4096, 8192, {5000, 8192}}, {0, 512, 0, {0}},
  };
  for (const case_of& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " in sectors of " + std::to_string(c.sector));
    std::vector<long long> tried;
    const long long sector = c.sector;
    const long long placed =
        console_system::place_file_pointer(c.offset, c.sector, [&tried, sector](long long at) {
          tried.push_back(at);
          return at % sector == 0;
        });
    EXPECT_EQ(placed, c.placed);
    EXPECT_EQ(tried, c.tried);
  }
  EXPECT_EQ(console_system::place_file_pointer(5, 512, [](long long) { return true; }), 5);
  EXPECT_EQ(console_system::place_file_pointer(5, 512, [](long long) { return false; }), -1);
}

// Windows: pauses that log.
struct scripted_pauses {
  script& log;
  void pause() { log.steps += 'P'; }
};

TEST(UntilAnswered, TriesFirstAndPausesOnlyToTryAgain) {
  for (const int not_yet : {0, 1, 3}) {
    script log;
    scripted_pauses pauses{log};
    int tried = 0;
    const int answer = console_system::until_answered(pauses, [&]() -> std::optional<int> {
      log.steps += 'c';
      if (tried++ < not_yet) return std::nullopt;
      return 42;
    });
    EXPECT_EQ(answer, 42);
    std::string steps = "c";
    for (int i = 0; i < not_yet; ++i) steps += "Pc";
    EXPECT_EQ(log.steps, steps);
  }
}

// The pause doubles from 1 ms up to its cap, 16 ms, and starts short again after a reset: a
// number that comes while the program waits is seen within a pause or two, however long it
// waited before.
std::vector<DWORD> slept;
void WINAPI log_sleep(DWORD ms) { slept.push_back(ms); }

TEST(Patience, DoublesUpToItsCapAndStartsShortAfterAReset) {
  slept.clear();
  console_system::patience waits(log_sleep);
  for (int i = 0; i < 8; ++i) waits.pause();
  waits.reset();
  waits.pause();
  EXPECT_EQ(slept, (std::vector<DWORD>{1, 2, 4, 8, 16, 16, 16, 16, 1}));
}

// A pipe's look is made again until it shows something; nothing shown ends the input only
// where the writer was known gone before that look (a writer that writes and goes between an
// empty look and the question has its bytes seen). Steps: l a look, g the question, P a pause.
TEST(LookUntilShown, EndsOnlyAtALookMadeAfterTheWriterWasGone) {
  struct case_of {
    const char* name;
    std::vector<std::optional<std::size_t>> looks;
    std::vector<bool> gone;
    const char* steps;
    std::size_t shown;
  };
  const case_of cases[] = {
      {"shown_at_once", {5}, {}, "l", 5},
      {"the_end_at_once", {0}, {}, "l", 0},
      {"written_while_we_wait", {std::nullopt, std::nullopt, 3}, {false, false}, "lgPlgPl", 3},
      // The writer wrote and went between the empty look and the question: its bytes.
      {"written_then_gone_after_an_empty_look", {std::nullopt, 4}, {true}, "lgPl", 4},
      {"gone_with_nothing_written", {std::nullopt, std::nullopt}, {true}, "lgPl", 0},
  };
  for (const case_of& c : cases) {
    SCOPED_TRACE(c.name);
    script log;
    scripted_pauses pauses{log};
    std::size_t looked = 0, asked = 0;
    const std::size_t shown = console_system::look_until_shown(
        pauses,
        [&] {
          log.steps += 'l';
          return c.looks.at(looked++);
        },
        [&] {
          log.steps += 'g';
          return static_cast<bool>(c.gone.at(asked++));
        });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(log.steps, c.steps);
  }
}

// A console read that Ctrl-C interrupted answers ERROR_OPERATION_ABORTED, with success and no
// bytes or with failure: it is made again, not taken as the end. A read of 0 bytes otherwise,
// or a failure, is the end.
TEST(ConsoleRead, IsMadeAgainAfterCtrlC) {
  struct answer {
    BOOL succeeded;
    std::string bytes;
    DWORD error;
  };
  struct case_of {
    const char* name;
    std::vector<answer> answers;
    std::string got;
  };
  const case_of cases[] = {
      {"a_line", {{TRUE, "1.5\r\n", 0}}, "1.5\r\n"},
      {"ctrl_c_with_success", {{TRUE, "", ERROR_OPERATION_ABORTED}, {TRUE, "2\r\n", 0}}, "2\r\n"},
      {"ctrl_c_with_failure", {{FALSE, "", ERROR_OPERATION_ABORTED}, {TRUE, "2\r\n", 0}}, "2\r\n"},
      {"the_end", {{TRUE, "", 0}}, ""},
      {"an_error", {{FALSE, "", ERROR_INVALID_HANDLE}}, ""},
  };
  for (const case_of& c : cases) {
    SCOPED_TRACE(c.name);
    script log;
    scripted_pauses pauses{log};
    std::size_t call = 0;
    char into[16];
    const std::size_t got = console_system::read_console_with(
        pauses,
        [&](char* to, DWORD size, DWORD& count) {
          const answer& a = c.answers.at(call++);
          EXPECT_LE(a.bytes.size(), size);
          a.bytes.copy(to, a.bytes.size());
          count = static_cast<DWORD>(a.bytes.size());
          if (a.error != 0) SetLastError(a.error);
          return a.succeeded;
        },
        into, sizeof into);
    EXPECT_EQ(std::string(into, got), c.got);
    EXPECT_EQ(call, c.answers.size());
  }
}

// Windows' pipe calls, scripted as Microsoft documents their answers, some of which Wine never
// gives. Each peek shows the next of `peeks` (its bytes, and what is available in all), each
// read hands over the next of `reads`; the log has p a peek, r a read, m and b the read mode
// set to messages and to bytes.
struct scripted_pipe {
  struct peek_answer {
    std::string shown;
    DWORD available;
    DWORD left = 0;
  };
  struct read_answer {
    BOOL succeeded;
    std::string bytes;
  };
  script& log;
  std::vector<peek_answer> peeks;
  std::vector<read_answer> reads;
  bool mode_taken = true;
  std::size_t peeked = 0, read_count = 0;

  bool peek(char* into, DWORD size, DWORD& got, DWORD& available, DWORD& left) {
    log.steps += 'p';
    const peek_answer& a = peeks.at(peeked++);
    got = static_cast<DWORD>(std::min<std::size_t>(size, a.shown.size()));
    if (into != nullptr) a.shown.copy(into, got);
    available = a.available;
    left = a.left;
    return true;
  }
  bool read(char* into, DWORD size, DWORD& got) {
    log.steps += 'r';
    const read_answer& a = reads.at(read_count++);
    EXPECT_LE(a.bytes.size(), size) << "handed more than was asked for";
    a.bytes.copy(into, a.bytes.size());
    got = static_cast<DWORD>(a.bytes.size());
    SetLastError(a.succeeded ? ERROR_SUCCESS : ERROR_BROKEN_PIPE);
    return a.succeeded;
  }
  bool set_read_mode(DWORD mode) {
    log.steps += mode == PIPE_READMODE_MESSAGE ? 'm' : 'b';
    return mode_taken;
  }
};

// A take from a byte pipe: a read that succeeds with no bytes took a write of no bytes, and
// the take looks and reads again; a pipe emptied under us, or a failed read, ends it.
TEST(PipeTake, ReadsOnPastAWriteOfNoBytes) {
  struct case_of {
    const char* name;
    std::vector<scripted_pipe::peek_answer> peeks;
    std::vector<scripted_pipe::read_answer> reads;
    long answer;
    const char* steps;
  };
  const case_of cases[] = {
      {"bytes_at_once", {{"1.5", 3}}, {{TRUE, "1.5"}}, 3, "pr"},
      {"a_write_of_no_bytes_first",
       {{"1.5", 3}, {"1.5", 3}},
       {{TRUE, ""}, {TRUE, "1.5"}},
       3,
       "prpr"},
      {"two_writes_of_no_bytes",
       {{"1.5", 3}, {"1.5", 3}, {"1.5", 3}},
       {{TRUE, ""}, {TRUE, ""}, {TRUE, "1.5"}},
       3,
       "prprpr"},
      {"emptied_by_another_reader", {{"", 0}}, {}, 0, "p"},
      {"a_failed_read", {{"1.5", 3}}, {{FALSE, ""}}, -1, "pr"},
  };
  for (const case_of& c : cases) {
    SCOPED_TRACE(c.name);
    script log;
    scripted_pipe pipe{log, c.peeks, c.reads};
    char into[16];
    EXPECT_EQ(console_system::take_from_pipe(pipe, into, sizeof into), c.answer);
    EXPECT_EQ(log.steps, c.steps);
    if (c.answer > 0) EXPECT_EQ(std::string(into, 3), "1.5");
  }
}

// The empty message at the head of a message pipe read as bytes: a read of no bytes takes it;
// where it stays, one more in message read mode, and the handle is put back in byte read mode
// whatever that did. Where it still stays, or the mode is refused, the look shows nothing, and
// the wait pauses before it looks again.
TEST(SkipEmptyMessage, FallsBackToMessageModeAndPutsTheModeBack) {
  struct case_of {
    const char* name;
    std::vector<scripted_pipe::peek_answer> peeks;
    bool mode_taken;
    bool gone;
    const char* steps;
  };
  const case_of cases[] = {
      {"taken_in_byte_mode", {{"1", 4}}, true, true, "rp"},
      {"taken_in_message_mode", {{"", 4}, {"1", 4}}, true, true, "rpmrbp"},
      {"left_in_both_modes", {{"", 4}, {"", 4}}, true, false, "rpmrbp"},
      {"message_mode_refused", {{"", 4}}, false, false, "rpm"},
  };
  for (const case_of& c : cases) {
    SCOPED_TRACE(c.name);
    script log;
    scripted_pipe pipe{log, c.peeks, {{TRUE, ""}, {TRUE, ""}}};
    pipe.mode_taken = c.mode_taken;
    EXPECT_EQ(console_system::skip_empty_message(pipe), c.gone);
    EXPECT_EQ(log.steps, c.steps);
  }
}

// A message received only where the head is still ours, whole: another reader that took ours
// leaves a longer one at the head (bytes `left` of it), or another of the same length.
TEST(ReceiveMessage, OnlyOursWhole) {
  struct case_of {
    const char* name;
    scripted_pipe::peek_answer head;
    bool received;
    const char* steps;
  };
  const case_of cases[] = {
      {"ours", {"AAAA", 4}, true, "pr"},
      {"a_longer_one_with_bytes_left", {"BBBB", 9, 5}, false, "p"},
      {"its_start_like_ours_with_bytes_left", {"AAAA", 9, 5}, false, "p"},
      {"another_of_the_same_length", {"BBBB", 4}, false, "p"},
  };
  const std::vector<char> ours = {'A', 'A', 'A', 'A'};
  for (const case_of& c : cases) {
    SCOPED_TRACE(c.name);
    script log;
    scripted_pipe pipe{log, {c.head}, {{TRUE, "AAAA"}}};
    EXPECT_EQ(console_system::receive_message(pipe, ours), c.received);
    EXPECT_EQ(log.steps, c.steps);
  }
}

// The volume's sector size as Windows says it, where it is a power of two up to 4,096 bytes;
// else 4,096, a multiple of every sector size.
TEST(SectorSize, FromWhatWindowsSays) {
  EXPECT_EQ(console_system::sector_size_from(std::nullopt), 4096);
  EXPECT_EQ(console_system::sector_size_from(512), 512);
  EXPECT_EQ(console_system::sector_size_from(4096), 4096);
  EXPECT_EQ(console_system::sector_size_from(0), 4096);
  EXPECT_EQ(console_system::sector_size_from(520), 4096);
  EXPECT_EQ(console_system::sector_size_from(8192), 4096);
}

// A message pipe's message taken by another reader between our look and our receive: the
// receive looks once more first, finds another message at the head, and leaves it for its
// reader.
TEST(PipeMessages, ReceiveLeavesTheNextMessageWhereAnotherReaderTookOurs) {
  const std::string name =
      "\\\\.\\pipe\\stephensen-receive-" + std::to_string(GetCurrentProcessId());
  const HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const HANDLE reader = CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  DWORD mode = PIPE_READMODE_MESSAGE, done = 0;
  ASSERT_TRUE(SetNamedPipeHandleState(reader, &mode, nullptr, nullptr));
  ASSERT_TRUE(WriteFile(server, "AAAA", 4, &done, nullptr));
  console_system::held_message message;
  ASSERT_EQ(console_system::pipe_messages::look(reader, message, 16),
            console_system::look_answer{4});
  char taken[16];
  ASSERT_TRUE(ReadFile(reader, taken, sizeof taken, &done, nullptr));  // the other reader
  ASSERT_TRUE(WriteFile(server, "BBBB", 4, &done, nullptr));
  EXPECT_FALSE(console_system::pipe_messages::receive(reader, message.bytes()));
  DWORD available = 0;
  ASSERT_TRUE(PeekNamedPipe(reader, taken, sizeof taken, &done, &available, nullptr));
  EXPECT_EQ(std::string(taken, done), "BBBB") << "the next reader's message was taken";
  CloseHandle(reader);
  CloseHandle(server);
}
#endif

#if !defined(_WIN32)
// POSIX: waits that log, and readiness as the script says.
struct scripted_waits {
  script& log;
  std::vector<bool> poll_says_ready;
  std::vector<int> poll_limits;  // the limit each wait was given
  void pause() { log.steps += 'P'; }
  bool ready(int, short, int poll_limit_ms) {
    log.steps += 'W';
    poll_limits.push_back(poll_limit_ms);
    const bool answer = poll_says_ready.at(poll_limits.size() - 1);
    return answer;
  }
};

// A call's answers in turn: a result, or -1 with an errno.
struct answer {
  long result;
  int error = 0;
};

struct WhenReadyCase {
  const char* name;
  std::vector<answer> answers;
  std::vector<bool> poll_says_ready;
  const char* steps;
  long result;
  int error = 0;
};

void PrintTo(const WhenReadyCase& c, std::ostream* os) { *os << c.name; }

class WhenReady : public ::testing::TestWithParam<WhenReadyCase> {};

TEST_P(WhenReady, TriesFirstAndWaitsOnlyToTryAgain) {
  const WhenReadyCase& c = GetParam();
  script log;
  scripted_waits waits{log, c.poll_says_ready, {}};
  std::size_t tried = 0;
  const ssize_t result = console_system::when_ready(waits, 0, POLLIN, [&]() -> ssize_t {
    log.steps += 'c';
    const answer& a = c.answers.at(tried++);
    errno = a.error;
    return a.result;
  });
  EXPECT_EQ(log.steps, c.steps);
  EXPECT_EQ(result, c.result);
  if (c.result < 0) {
    EXPECT_EQ(errno, c.error);
  }
  EXPECT_EQ(tried, c.answers.size());
}

const WhenReadyCase when_ready_cases[] = {
    {"ready_at_once", {{5}}, {}, "c", 5},
    {"the_end_at_once", {{0}}, {}, "c", 0},
    {"not_ready_then_poll_says_ready", {{-1, EAGAIN}, {3}}, {true}, "cWc", 3},
    // Poll said ready, and the call is still not ready: a pause before poll is asked again.
    {"not_ready_after_poll_said_ready",
     {{-1, EAGAIN}, {-1, EAGAIN}, {2}},
     {true, true},
     "cWcPWc",
     2},
    // Poll told nothing (it pauses by itself then): asked again, without a second pause.
    {"poll_tells_nothing", {{-1, EAGAIN}, {-1, EAGAIN}, {2}}, {false, false}, "cWcWc", 2},
    {"ewouldblock_is_not_yet", {{-1, EWOULDBLOCK}, {1}}, {true}, "cWc", 1},
    {"interrupted_once", {{-1, EINTR}, {4}}, {}, "cc", 4},
    {"interrupted_in_a_row", {{-1, EINTR}, {-1, EINTR}, {-1, EINTR}, {1}}, {}, "ccPcPc", 1},
    // Two interruptions with another answer between them are not in a row: no pause.
    {"interrupted_twice_not_in_a_row",
     {{-1, EINTR}, {-1, EAGAIN}, {-1, EINTR}, {1}},
     {false},
     "ccWcc",
     1},
    {"fails_for_good", {{-1, EBADF}}, {}, "c", -1, EBADF},
    {"fails_after_a_wait", {{-1, EAGAIN}, {-1, EIO}}, {true}, "cWc", -1, EIO},
};

INSTANTIATE_TEST_SUITE_P(Answers, WhenReady, ::testing::ValuesIn(when_ready_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A call that answers with its poll limit gives the limit of the wait after it (a terminal's
// mode, read at each try, decides it); a plain answer leaves poll without one.
TEST(WhenReady, WaitsAsEachTrySaysItsLimit) {
  script log;
  scripted_waits waits{log, {false, false, false}, {}};
  int tried = 0;
  const ssize_t result =
      console_system::when_ready(waits, 0, POLLIN, [&]() -> console_system::limited_answer {
        ++tried;
        if (tried == 4) return {1};
        return {console_system::not_yet(), tried == 2 ? console_system::no_poll_limit : 10};
      });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(waits.poll_limits, (std::vector<int>{10, console_system::no_poll_limit, 10}));
  waits.poll_limits.clear();
  tried = 0;
  console_system::when_ready(waits, 0, POLLIN,
                             [&] { return tried++ == 0 ? console_system::not_yet() : 1; });
  EXPECT_EQ(waits.poll_limits, (std::vector<int>{console_system::no_poll_limit}));
}

// A call that never waits, tried again while it is interrupted, three times at most.
TEST(Uninterrupted, GivesUpAfterThreeTries) {
  for (const auto& [times, result] :
       {std::pair<int, long>{0, 7}, {1, 7}, {2, 7}, {3, -1}, {10, -1}}) {
    const int interruptions = times;  // a binding a lambda can capture in C++17
    SCOPED_TRACE(interruptions);
    int tried = 0;
    const ssize_t got = console_system::uninterrupted([&]() -> ssize_t {
      if (tried++ < interruptions) {
        errno = EINTR;
        return -1;
      }
      return 7;
    });
    EXPECT_EQ(got, result);
    EXPECT_EQ(tried, std::min(interruptions + 1, 3));
  }
}
#endif

}  // namespace
