// The ways an input is read on POSIX systems (console_posix.cpp), and how one is chosen. On
// Linux, built with STEPHENSEN_LINUX_IO, a pipe is looked into with tee(2) and taken with
// splice(2); without it, exactly as another POSIX system reads.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

#include "platform/console_system.h"
#include "platform/terminal_line.h"

#if !defined(STEPHENSEN_LINUX_IO)
#error "STEPHENSEN_LINUX_IO must be 1 (Linux's own calls) or 0 (POSIX calls only)"
#endif

namespace console_system {

// A descriptor of the program's own, closed with its owner; -1 before it is made.
class owned_descriptor {
 public:
  owned_descriptor() = default;
  owned_descriptor(owned_descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  owned_descriptor& operator=(owned_descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~owned_descriptor();
  int get() const { return fd_; }
  bool made() const { return fd_ >= 0; }
  // Takes `fd` as its own (-1: nothing made); true when it is a descriptor.
  bool own(int fd);

 private:
  int fd_ = -1;
};

// Anything: a byte per read, so the byte after the number goes with it. Slow, but it works on
// every input and gives up the least that a plain read can.
struct byte_at_a_time : way_on<int> {
  using without_a_look = byte_at_a_time;  // its look always answers
  look_answer look(char* into, std::size_t size);
};

// A regular file: read ahead, then set the offset back over what was not taken.
struct file_read_ahead : way_on<int> {
  using without_a_look = byte_at_a_time;  // its look always answers
  int direct_flags = -1;  // opened with O_DIRECT: the file's flags, put back at the end
  look_answer look(char* into, std::size_t size);
  void give_back(std::size_t untaken);
};

#if STEPHENSEN_LINUX_IO
// A pipe on Linux that cannot be looked into (tee refused, or one descriptor left where our
// own pipe needs two): a byte at a time, moved by splice(2) into a file of our own in memory
// and read back from it. Unlike a read, splice takes one byte of a packet (a write to a pipe in
// packet mode, which a reader cannot tell from any other) and leaves the rest of it in place.
struct pipe_by_splice : way_on<int> {
  using without_a_look = byte_at_a_time;  // no file in memory, or splice refused
  owned_descriptor file;
  look_answer look(char* into, std::size_t size);
};

// A pipe on Linux: tee(2) copies what it holds into a pipe of our own without taking it; a
// take moves exactly the used bytes with splice(2) into our pipe and reads them back to check
// them. Unlike a read, splice takes part of a write from a pipe in packet mode (O_DIRECT) and
// leaves the rest of it in place; what it and tee copy keeps the writes' ends, across which
// our pipe is read back whole.
struct pipe_look : way_on<int> {
  using without_a_look = pipe_by_splice;
  owned_descriptor copy_out, copy_in;  // our pipe's read and write ends
  bool splice_refused = false;
  take_room room;
  look_answer look(char* into, std::size_t size);
  bool take(const char* looked, std::size_t count);
};
#endif

// A stream socket: looked at with recv(MSG_PEEK), then the used bytes taken and checked.
struct socket_look : way_on<int> {
  using without_a_look = byte_at_a_time;
  take_room room;
  look_answer look(char* into, std::size_t size);
  bool take(const char* looked, std::size_t count);
};

// A message socket that cannot be looked into: each message is read whole as it comes, so a
// message of which nothing is used goes all the same. An empty message ends the input.
struct message_by_read : way_on<int> {
  using without_a_look = byte_at_a_time;  // its look always answers
  held_message message;
  bool ended = false;
  look_answer look(char* into, std::size_t size);
};

// The messages of a datagram or seqpacket socket (message_way in console_system.h). Part of a
// message taken would lose the rest of it, so a message is looked at whole (recvmsg with
// MSG_PEEK), and received whole, once, and checked against the copy looked at. An empty
// message ends the input, as the peer's closing a seqpacket socket does, and goes: the next
// reader gets the messages after it. A message is held twice while it is taken: memory grows
// with the longest message.
struct socket_messages {
  using native = int;
  static look_answer look(int fd, held_message& message, std::size_t size);
  static bool receive(int fd, const std::vector<char>& ours);
  static void receive_empty(int fd);
};

struct message_look : message_way<socket_messages> {
  using without_a_look = message_by_read;  // a message goes whole with any read of it
};

// A terminal, read a byte at a time, as every reader of a terminal reads it (a shell's `read`,
// stdio), and as its mode is when each read returns: the mode can change while the program
// runs (a shell's line editor has it without line input while a job started with & waits, and
// `fg` gives it back with line input; another program may switch it while we wait).
// - With line input (canonical): up to the line end, and after the number on to that line end,
//   so that the line that holds the number goes whole and the next one stays for the shell.
//   Keys typed while a line editor held the terminal raw wait in its queue unedited, and Linux
//   hands them out, once line input is back, as they were typed: their Enters still CR, their
//   erase keys and Ctrl-D as bytes. They are edited here as line mode would (terminal_line.h),
//   and a line is handed out once it ends or is handed over. A read of 0 bytes is the end
//   (Ctrl-D on an empty line), as is an unedited Ctrl-D on an empty line, which leaves what
//   follows it for the next reader; a Ctrl-D in mid-line only hands over what was typed, and
//   the read goes on.
// - Without (raw, as a full-screen program leaves it): everything typed ahead is there to read,
//   and only the byte after the number goes. A read of one byte answers as soon as one is
//   typed, whatever VMIN asks. Where VMIN is 0 a read answers 0 bytes while nothing has been
//   typed: that is not the end, which comes with a hang-up.
struct terminal_input : way_on<int> {
  using without_a_look = byte_at_a_time;  // its look always answers
  bool ended = false;
  terminal_line line;
  look_answer look(char* into, std::size_t size);
  void read_on_to_the_line_end();

 private:
  void read_key();
};

using way_of_reading = std::variant<byte_at_a_time, file_read_ahead,
#if STEPHENSEN_LINUX_IO
                                    pipe_look, pipe_by_splice,
#endif
                                    socket_look, message_look, message_by_read, terminal_input>;

// The best way for this input.
way_of_reading way_of(handle input);

}  // namespace console_system
