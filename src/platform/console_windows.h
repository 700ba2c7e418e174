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
#include <vector>

#include "platform/console_system.h"

namespace console_system {

// Anything: a byte per read, so the byte after the number goes with it.
struct byte_at_a_time : way_on<HANDLE> {
  using without_a_look = byte_at_a_time;  // its look always answers
  look_answer look(char* into, std::size_t size);
};

// A multiple of every sector size a disk has (512 or 4096 bytes).
inline constexpr long long file_sector = 4096;

// Places a file pointer at `offset` with `set(position)` (true where the system took it). A
// handle opened with FILE_FLAG_NO_BUFFERING may take only a position a whole number of
// sectors from the start: where `offset` is refused, the pointer is left at the first such
// position after it, never before it (the next reader must not read part of our number).
// The position it was left at, or -1 where none was taken.
template <class Set>
long long place_file_pointer(long long offset, Set set) {
  if (set(offset)) return offset;
  const long long aligned = (offset + file_sector - 1) / file_sector * file_sector;
  return aligned != offset && set(aligned) ? aligned : -1;
}

// A disk file, read on the handle it was given, whatever it was opened for and shared with:
// at explicit offsets (an OVERLAPPED that carries the offset, waited for where the handle is
// overlapped), into a buffer aligned to a sector and in whole sectors, as a handle opened for
// unbuffered I/O demands. At the end the file pointer is set right after what was taken.
struct file_at_offsets : way_on<HANDLE> {
  using without_a_look = byte_at_a_time;  // a handle that cannot be read at an offset
  look_answer look(char* into, std::size_t size);
  void give_back(std::size_t untaken);

 private:
  bool read_at(LONGLONG offset, DWORD size, DWORD& got);
  std::unique_ptr<char[]> storage_;  // holds the aligned buffer
  char* aligned_ = nullptr;
  LONGLONG next_ = -1;  // the offset of the next byte to look at; -1 before the first look
  bool read_once_ = false;
};

// A pipe read as bytes (a pipe of bytes, or the end of a message pipe in byte read mode):
// PeekNamedPipe shows what it holds without taking it; a take reads the used bytes and checks
// them.
struct pipe_look : way_on<HANDLE> {
  using without_a_look = byte_at_a_time;
  take_room room;
  look_answer look(char* into, std::size_t size);
  bool take(const char* looked, std::size_t count);
};

// The messages of a pipe read in message read mode (message_way in console_system.h), as a
// message socket is read on POSIX systems. An empty message ends the input; it goes where a
// read takes it at once (messages queued behind it, or the writer gone), as on POSIX systems.
struct pipe_messages {
  using native = HANDLE;
  static look_answer look(HANDLE input, held_message& message, std::size_t size);
  static bool receive(HANDLE input, const std::vector<char>& ours);
  static void receive_empty(HANDLE input);
};

struct message_pipe_look : message_way<pipe_messages> {
  using without_a_look = byte_at_a_time;  // its look always answers
};

// A console in line mode: one read is one line, which goes with the number.
struct console_line : way_on<HANDLE> {
  using without_a_look = byte_at_a_time;  // its look always answers
  look_answer look(char* into, std::size_t size);
};

using way_of_reading =
    std::variant<byte_at_a_time, file_at_offsets, pipe_look, message_pipe_look, console_line>;

// The best way for this input.
way_of_reading way_of(handle input);

}  // namespace console_system
