// The ways an input is read on Windows (console_windows.cpp), and how one is chosen.
#pragma once

#if !defined(WIN32_LEAN_AND_MEAN)
#define WIN32_LEAN_AND_MEAN
#endif
#if !defined(NOMINMAX)
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <memory>
#include <variant>

#include "platform/console_system.h"

namespace console_system {

// Anything: a byte per read, so the byte after the number goes with it.
struct byte_at_a_time : way_on<HANDLE> {
  look_answer look(char* into, std::size_t size);
};

// A disk file, read on the handle it was given, whatever it was opened for and shared with:
// at explicit offsets (an OVERLAPPED that carries the offset, waited for where the handle is
// overlapped), into a buffer aligned to a sector and in whole sectors, as a handle opened for
// unbuffered I/O demands. At the end the file pointer is set right after what was taken.
class file_at_offsets : public way_on<HANDLE> {
 public:
  explicit file_at_offsets(HANDLE h) : way_on<HANDLE>{h} {}
  // A multiple of every sector size a disk has (512 or 4096 bytes).
  static constexpr std::size_t sector = 4096;
  look_answer look(char* into, std::size_t size);
  void give_back(std::size_t untaken);

 private:
  bool read_at(LONGLONG offset, DWORD size, DWORD& got);
  std::unique_ptr<char[]> storage_;  // holds the aligned buffer
  char* aligned_ = nullptr;
  LONGLONG next_ = -1;  // the offset of the next byte to look at; -1 before the first look
  bool read_once_ = false;
};

// A pipe of bytes: PeekNamedPipe shows what it holds without taking it; a take reads the used
// bytes and checks them.
struct pipe_look : way_on<HANDLE> {
  take_room room;
  look_answer look(char* into, std::size_t size);
  bool take(const char* looked, std::size_t count);
};

// A pipe of messages (a named pipe made with PIPE_TYPE_MESSAGE), read as a message socket is
// on POSIX systems: a message is looked at whole and handed out a look at a time, and taken
// whole, once, as soon as any of it is used, after a second look that it is still the one
// looked at. The next message stays. An empty message ends the input.
struct message_pipe_look : way_on<HANDLE> {
  held_message message;
  bool received = false;  // `message` has been received: it goes, used or not
  look_answer look(char* into, std::size_t size);
  bool take(const char* looked, std::size_t count);
};

// A console in line mode: one read is one line, which goes with the number.
struct console_line : way_on<HANDLE> {
  look_answer look(char* into, std::size_t size);
};

using way_of_reading =
    std::variant<byte_at_a_time, file_at_offsets, pipe_look, message_pipe_look, console_line>;

way_of_reading way_of(handle input);
// The way that reads on where `cannot` cannot look into `input`.
way_of_reading way_without_a_look(handle input, const way_of_reading& cannot);

}  // namespace console_system
