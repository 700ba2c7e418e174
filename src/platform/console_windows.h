// The ways an input is read on Windows (console_windows.cpp), and how one is chosen.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/console_system.h"
#include "platform/waits_windows.h"
#include "platform/windows_api.h"

namespace console_system {

// Anything: a byte per read, so the byte after the number goes with it.
struct byte_at_a_time : way_on<HANDLE> {
  using without_a_look = byte_at_a_time;  // its look always answers
  look_answer look(char* into, std::size_t size);
};

// A multiple of every sector size a disk has (512 or 4096 bytes): the alignment and the unit
// of every read of a disk file.
inline constexpr long long file_sector = 4096;

// Places a file pointer at `offset` with `set(position)` (true where the system took it). A
// handle opened with FILE_FLAG_NO_BUFFERING may take only a position a whole number of the
// volume's sectors (`sector` bytes) from the start: where `offset` is refused, the pointer is
// left at the first such position after it, never before it (the next reader must not read
// part of our number). The position it was left at, or -1 where none was taken.
template <class Set>
long long place_file_pointer(long long offset, long long sector, Set set) {
  if (set(offset)) return offset;
  const long long aligned = (offset + sector - 1) / sector * sector;
  return aligned != offset && set(aligned) ? aligned : -1;
}

// Looks at a pipe until the look shows something, by the one rule of every way of reading a
// pipe here: `look()` answers what it showed, 0 where the pipe has ended, and nothing where it
// showed nothing yet; `writer_gone()` says whether the writer has gone. Nothing shown is the
// end only where the writer had gone before that look: a writer that writes and goes between
// an empty look and the question must not end the input before its bytes are seen.
template <class Waits, class Look, class Gone>
std::size_t look_until_shown(Waits& waits, Look look, Gone writer_gone) {
  bool gone = false;  // the writer had gone before this look
  return until_answered(waits, [&]() -> std::optional<std::size_t> {
    if (const std::optional<std::size_t> shown = look()) return shown;
    if (gone) return std::size_t{0};
    gone = writer_gone();
    return std::nullopt;
  });
}

// One read of the console, of up to `size` bytes: 0 at the end or on an error. A read that
// Ctrl-C interrupted answers ERROR_OPERATION_ABORTED, with no bytes and success or failure: it
// is no end, and is made again (the Ctrl-C handler ends the process meanwhile, and no result
// may come out before it). `read(into, size, got)` is ReadFile's call, a parameter so that a
// stand-in can answer as Windows does at a Ctrl-C.
template <class Waits, class Read>
std::size_t read_console_with(Waits& waits, Read read, char* into, std::size_t size) {
  return until_answered(waits, [&]() -> std::optional<std::size_t> {
    DWORD got = 0;
    SetLastError(ERROR_SUCCESS);  // a read that succeeds need not set it
    const BOOL answered = read(into, static_cast<DWORD>(size), got);
    if (answered && got > 0) return std::size_t{got};
    if (GetLastError() == ERROR_OPERATION_ABORTED) return std::nullopt;
    return std::size_t{0};
  });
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
// them. A message pipe's empty messages hold no byte: read as bytes, they go as they come to
// the head, as every byte-mode reader reads through them.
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

// The console, read as its mode is at each read (another program on it may switch it while we
// wait). With line input a read hands out a line, at most as much of it as the read asks for,
// and the rest of it to the next read: after the number the line is read on to its end, as a
// terminal's, so that the rest of a typed line never reaches the shell and the next line
// stays. Without it, a byte per read, and only the byte after the number goes.
struct console_keys : way_on<HANDLE> {
  using without_a_look = byte_at_a_time;  // its look always answers
  bool ended = false;
  bool at_line_end = true;  // the last read ended with a line end
  look_answer look(char* into, std::size_t size);
  void read_on_to_the_line_end();
};

using way_of_reading =
    std::variant<byte_at_a_time, file_at_offsets, pipe_look, message_pipe_look, console_keys>;

// The best way for this input.
way_of_reading way_of(handle input);

}  // namespace console_system
