// A second reader of the same input that takes the bytes we looked at before we take them.
// A take must then answer false, at once, hand out nothing that was not looked at, and leave
// what it did not look at (a message meant for the next reader) where it was; the reader
// above it must see the input end there.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/syscall.h>
#endif

#include "first_guess.h"
#include "platform/console.h"
#include "standard_inputs.h"
#include "system_call_filter.h"

namespace {

// The kinds of input that are looked into before anything is taken.
enum class shared_kind { pipe, stream_socket, datagram_socket, seqpacket_socket };

struct SecondReaderCase {
  const char* name;
  shared_kind kind;
  // What the writer sends after the second reader took ours, if anything; the writer stays
  // open either way, so a take that waited would wait for ever.
  const char* next;
  // The writer closes after that: a take must not wait, nor go on for ever.
  bool writer_closes = false;
  // Calls a sandbox refuses, so that the take goes its other way (its read, checked); on
  // `on_ours`, our end of the input. The case then runs in a child process of its own.
  std::vector<refused_call> refused = {};
  bool on_ours = false;
};

void PrintTo(const SecondReaderCase& c, std::ostream* os) { *os << c.name; }

// Both ends of an input of one kind: ours, and the writer's, which stays open.
class shared_input {
 public:
  explicit shared_input(shared_kind kind) : kind_(kind) {
#if defined(_WIN32)
    HANDLE reader = nullptr, writer = nullptr;
    if (CreatePipe(&reader, &writer, nullptr, 0)) {
      reader_ = reinterpret_cast<std::intptr_t>(reader);
      writer_ = reinterpret_cast<std::intptr_t>(writer);
    }
#else
    int ends[2] = {-1, -1};
    const int type = kind == shared_kind::stream_socket     ? SOCK_STREAM
                     : kind == shared_kind::datagram_socket ? SOCK_DGRAM
                                                            : SOCK_SEQPACKET;
    if (kind == shared_kind::pipe ? pipe(ends) == 0 : socketpair(AF_UNIX, type, 0, ends) == 0) {
      reader_ = ends[0];
      writer_ = ends[1];
    }
#endif
  }
  ~shared_input() {
    if (!made()) return;
#if defined(_WIN32)
    CloseHandle(reinterpret_cast<HANDLE>(reader_));
    if (writer_ != -1) CloseHandle(reinterpret_cast<HANDLE>(writer_));
#else
    close(static_cast<int>(reader_));
    if (writer_ != -1) close(static_cast<int>(writer_));
#endif
  }
  shared_input(const shared_input&) = delete;
  shared_input& operator=(const shared_input&) = delete;

  bool made() const { return reader_ != -1; }
  void close_writer() {
#if defined(_WIN32)
    CloseHandle(reinterpret_cast<HANDLE>(writer_));
#else
    close(static_cast<int>(writer_));
#endif
    writer_ = -1;
  }
  std::intptr_t ours() const { return reader_; }

  // One write, a message on a message socket.
  bool send(const std::string& text) {
#if defined(_WIN32)
    DWORD wrote = 0;
    return WriteFile(reinterpret_cast<HANDLE>(writer_), text.data(),
                     static_cast<DWORD>(text.size()), &wrote, nullptr) &&
           wrote == text.size();
#else
    return write(static_cast<int>(writer_), text.data(), text.size()) ==
           static_cast<ssize_t>(text.size());
#endif
  }

  // The second reader: takes up to `size` bytes, or one message, from our input.
  std::string take_as_another_reader(std::size_t size) {
    std::string taken(size, '\0');
#if defined(_WIN32)
    DWORD got = 0;
    ReadFile(reinterpret_cast<HANDLE>(reader_), &taken[0], static_cast<DWORD>(size), &got, nullptr);
#else
    const ssize_t got = read(static_cast<int>(reader_), &taken[0], size);
    if (got < 0) return "";
#endif
    taken.resize(static_cast<std::size_t>(got));
    return taken;
  }

  bool is_message_socket() const {
    return kind_ == shared_kind::datagram_socket || kind_ == shared_kind::seqpacket_socket;
  }

 private:
  shared_kind kind_;
  std::intptr_t reader_ = -1, writer_ = -1;
};

// A pipe is looked into on Linux (with its own calls) and Windows; elsewhere it is read a byte
// at a time, and what was read is taken already.
bool looked_into(shared_kind kind) {
#if defined(_WIN32)
  static_cast<void>(kind);
  return true;
#else
  return kind != shared_kind::pipe || STEPHENSEN_LINUX_IO;
#endif
}

class SecondReader : public ::testing::TestWithParam<SecondReaderCase> {};

// The case, run: what went wrong, or nothing. (A string, not assertions, so that it can run in
// a child process with calls refused.)
std::string second_reader_takes_first(const SecondReaderCase& c, shared_input& input) {
  {
    console_input in(input.ours());
    if (in.look() != "AAAA") return "looked at something else";
    if (input.take_as_another_reader(4) != "AAAA") return "the other reader took something else";
    const std::string next = c.next;
    if (!next.empty() && !input.send(next)) return "could not send the next";
    if (c.writer_closes) input.close_writer();
    if (in.take(4)) return "took bytes nobody looked at";
    if (!in.failed()) return "the take failed, and the input did not";
  }
  // A message that was not looked at stays for its reader.
  if (input.is_message_socket() && *c.next != '\0' && input.take_as_another_reader(64) != c.next) {
    return "the next message did not stay";
  }
  return "";
}

TEST_P(SecondReader, TakeFailsAtOnceAndLeavesWhatItDidNotLookAt) {
  const SecondReaderCase& c = GetParam();
  if (!looked_into(c.kind)) {
    GTEST_SKIP() << "read a byte at a time here: nothing is looked at before it is taken";
  }
  shared_input input(c.kind);
  if (!input.made()) {
    GTEST_SKIP() << "this system makes no such input";
  }
  ASSERT_TRUE(input.send("AAAA"));
  if (c.refused.empty()) {
    EXPECT_EQ(second_reader_takes_first(c, input), "");
    return;
  }
#if defined(STEPHENSEN_TEST_SECCOMP)
  std::vector<refused_call> refused = c.refused;
  if (c.on_ours) {
    for (refused_call& r : refused) r.descriptor = static_cast<int>(input.ours());
  }
  EXPECT_EXIT(
      {
        std::vector<sock_filter> filter = filter_of(refused);
        if (!install_filter(filter)) _exit(2);
        const std::string why = second_reader_takes_first(c, input);
        std::fputs(why.c_str(), stderr);
        _exit(why.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
#else
  GTEST_SKIP() << "no system-call filter for this target here";
#endif
}

const SecondReaderCase second_reader_cases[] = {
    {"pipe_then_nothing", shared_kind::pipe, ""},
    {"pipe_then_more", shared_kind::pipe, "BBBB"},
    {"pipe_then_the_writer_closes", shared_kind::pipe, "", true},
#if !defined(_WIN32)
    {"stream_socket_then_nothing", shared_kind::stream_socket, ""},
    {"stream_socket_then_more", shared_kind::stream_socket, "BBBB"},
    {"stream_socket_then_the_writer_closes", shared_kind::stream_socket, "", true},
    {"datagram_then_nothing", shared_kind::datagram_socket, ""},
    {"datagram_then_the_next_message", shared_kind::datagram_socket, "BBBB"},
    {"datagram_then_a_longer_message", shared_kind::datagram_socket, "AAAAA"},
    {"seqpacket_then_the_next_message", shared_kind::seqpacket_socket, "BBBB"},
#if defined(__linux__) && defined(__x86_64__)
    // Taken by a read instead: bounded by FIONREAD, or where that is refused too by poll.
    {"pipe_with_splice_refused_then_nothing", shared_kind::pipe, "", false, {{SYS_splice, EPERM}}},
    {"pipe_with_splice_and_fionread_refused_then_nothing",
     shared_kind::pipe,
     "",
     false,
     {{SYS_splice, EPERM}, {SYS_ioctl, EPERM}},
     true},
    {"datagram_with_recvfrom_refused_then_nothing",
     shared_kind::datagram_socket,
     "",
     false,
     {{SYS_recvfrom, EPERM}}},
#endif
#endif
};

INSTANTIATE_TEST_SUITE_P(Kinds, SecondReader, ::testing::ValuesIn(second_reader_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Above the system: once a take has failed, the input has ended for the console (nothing more
// is looked at or taken, so the next message, or the next write, is never read as the field),
// and a reader that goes on finds nothing.
TEST(SecondReader, EndsTheConsoleInputAndFailsTheField) {
  for (const shared_kind kind : {
         shared_kind::pipe
#if !defined(_WIN32)
             ,
             shared_kind::datagram_socket
#endif
       }) {
    shared_input input(kind);
    if (!looked_into(kind) || !input.made()) continue;
    ASSERT_TRUE(input.send("1.5\n"));
    console_input in(input.ours());
    ASSERT_EQ(in.look(), "1.5\n");
    ASSERT_EQ(input.take_as_another_reader(4), "1.5\n");
    ASSERT_TRUE(input.send("2.5\n"));
    EXPECT_FALSE(in.take(3));
    EXPECT_EQ(in.look(), "") << "looked again after the input had ended";
    EXPECT_FALSE(in.take(1));
    EXPECT_EQ(read_first_guess(in), std::nullopt);
  }
}

}  // namespace
