// The ways an input is read on POSIX systems (console_posix.cpp), and how one is chosen. On
// Linux, built with STEPHENSEN_LINUX_IO, a pipe is looked into with tee(2) and taken with
// splice(2); without it, exactly as another POSIX system reads.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <variant>
#include <vector>

#include "platform/console_system.h"

#if !defined(STEPHENSEN_LINUX_IO)
#error "STEPHENSEN_LINUX_IO must be 1 (Linux's own calls) or 0 (POSIX calls only)"
#endif

namespace console_system {

// Anything: a byte per read, so the byte after the number goes with it. Slow, but it works on
// every input and gives up the least that a plain read can.
struct byte_at_a_time : way_on<int> {
  look_answer look(char* into, std::size_t size);
};

// A regular file: read ahead, then set the offset back over what was not taken.
struct file_read_ahead : way_on<int> {
  int direct_flags = -1;  // opened with O_DIRECT: the file's flags, put back at the end
  look_answer look(char* into, std::size_t size);
  void give_back(std::size_t untaken);
};

#if STEPHENSEN_LINUX_IO
// A pipe on Linux: tee(2) copies what it holds into a pipe of our own without taking it; a
// take moves exactly the used bytes with splice(2) into our pipe and reads them back to check
// them. Unlike a read, splice takes part of a write from a pipe in packet mode (O_DIRECT) and
// leaves the rest of it in place.
class pipe_look : public way_on<int> {
 public:
  explicit pipe_look(int fd) : way_on<int>{fd} {}
  pipe_look(pipe_look&& other) noexcept;
  pipe_look& operator=(pipe_look&& other) noexcept;
  ~pipe_look();
  look_answer look(char* into, std::size_t size);
  bool take(const char* looked, std::size_t count);

 private:
  ssize_t take_some(char* into, std::size_t size);
  int copy_[2] = {-1, -1};
  bool splice_refused_ = false;
  take_room room_;
};

// A pipe on Linux that cannot be looked into (tee refused, or one descriptor left where our
// own pipe needs two): a byte at a time, moved by splice(2) into a file of our own in memory
// and read back from it. Unlike a read, splice takes one byte of a packet (a write to a pipe in
// packet mode, which a reader cannot tell from any other) and leaves the rest of it in place.
class pipe_by_splice : public way_on<int> {
 public:
  explicit pipe_by_splice(int fd) : way_on<int>{fd} {}
  pipe_by_splice(pipe_by_splice&& other) noexcept;
  pipe_by_splice& operator=(pipe_by_splice&& other) noexcept;
  ~pipe_by_splice();
  look_answer look(char* into, std::size_t size);

 private:
  int file_ = -1;
};
#endif

// A stream socket: looked at with recv(MSG_PEEK), then the used bytes taken and checked.
struct socket_look : way_on<int> {
  take_room room;
  look_answer look(char* into, std::size_t size);
  bool take(const char* looked, std::size_t count);
};

// A datagram or seqpacket socket. Part of a message taken would lose the rest of it, so a
// message is looked at whole (recvmsg with MSG_PEEK) and handed out a look at a time. It stays
// in the socket until something of it is taken, and then is received whole, once, and checked
// against the copy looked at. An empty message ends the input, as the peer's closing a
// seqpacket socket does, and goes: the next reader gets the messages after it. A message is
// held twice while it is taken: memory grows with the longest message.
struct message_look : way_on<int> {
  held_message message;
  bool received = false;  // `message` has been received: it goes, used or not
  look_answer look(char* into, std::size_t size);
  bool take(const char* looked, std::size_t count);
};

// A message socket that cannot be looked into: each message is read whole as it comes, so a
// message of which nothing is used goes all the same. An empty message ends the input.
struct message_by_read : way_on<int> {
  held_message message;
  bool ended = false;
  look_answer look(char* into, std::size_t size);
};

// A terminal in canonical mode: a read hands out one line, which goes with the number read
// from it, so that the rest of a typed line never reaches the shell. A read that ends without
// a line end was ended by the end-of-file character (Ctrl-D): the input ends there, as the
// user asked, and the lines typed after it stay.
struct terminal_line : way_on<int> {
  std::vector<char> line_ends;  // '\n', and VEOL and VEOL2 where they are set
  bool ended = false;
  look_answer look(char* into, std::size_t size);
};

// A terminal without line input, as a full-screen program leaves it: everything typed ahead is
// there to read, so a byte per read; a read of one byte answers as soon as one is typed,
// whatever VMIN asks. Where VMIN is 0 a read answers 0 bytes while nothing has been typed:
// that is not the end, which comes with a hang-up.
struct terminal_keys : way_on<int> {
  // A non-blocking terminal whose poll waits for VMIN bytes (VMIN above 1 with TIME 0) is
  // polled for this long at a time, so that one typed byte is seen; -1: poll waits.
  int poll_limit_ms = -1;
  look_answer look(char* into, std::size_t size);
};

using way_of_reading =
    std::variant<byte_at_a_time, file_read_ahead,
#if STEPHENSEN_LINUX_IO
                 pipe_look, pipe_by_splice,
#endif
                 socket_look, message_look, message_by_read, terminal_line, terminal_keys>;

way_of_reading way_of(handle input);
// The way that reads on where `cannot` cannot look into `input`.
way_of_reading way_without_a_look(handle input, const way_of_reading& cannot);

}  // namespace console_system
