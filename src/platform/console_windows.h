// The ways an input is read on Windows (console_windows.cpp), and how one is chosen.
#pragma once

#include <algorithm>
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

// The calls on a pipe that its ways make, in one place: Windows' own (pipe_calls, in
// console_windows.cpp), or a stand-in that scripts Windows' answers as Microsoft documents them,
// which Wine does not give (console_system_test). A type with
//   peek(into, size, got, available, left)   PeekNamedPipe;
//   read(into, size, got)                    ReadFile: false on a failure, GetLastError says why;
//   set_read_mode(mode)                      SetNamedPipeHandleState's read mode.

// Takes up to `size` of the bytes a byte pipe holds, never more than it holds now, so that the
// read does not wait: how many, 0 where none is there (another reader took them), -1 on an
// error. A read that succeeds with no bytes took a write of no bytes, which a writer may make
// (Microsoft's ReadFile): it is no end, and the pipe is looked at and read again.
template <class Calls>
long take_from_pipe(Calls& calls, char* into, std::size_t size) {
  for (;;) {
    DWORD shown = 0, available = 0, left = 0;
    if (!calls.peek(nullptr, 0, shown, available, left) || available == 0) return 0;
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, available));
    if (!calls.read(into, want, got) && GetLastError() != ERROR_MORE_DATA) return -1;
    if (got > 0) return static_cast<long>(got);
  }
}

// Takes the empty message at the head of a message pipe read in byte read mode: a read of no
// bytes, which takes nothing of a message that holds any. Where that read leaves it there, the
// handle is put in message read mode for one such read, and back to byte read mode whatever
// that read did. True when it went; false leaves the look showing nothing, and the wait pauses
// before it looks again.
template <class Calls>
bool skip_empty_message(Calls& calls) {
  const auto empty_at_the_head = [&calls] {
    DWORD got = 0, available = 0, left = 0;
    char first = 0;
    return calls.peek(&first, 1, got, available, left) && got == 0 && available > 0;
  };
  char none = 0;
  DWORD got = 0;
  calls.read(&none, 0, got);
  if (!empty_at_the_head()) return true;
  if (!calls.set_read_mode(PIPE_READMODE_MESSAGE)) return false;
  calls.read(&none, 0, got);
  calls.set_read_mode(PIPE_READMODE_BYTE);
  return !empty_at_the_head();
}

// Still ours, whole: the message at the head is the one looked at, `ours`, with nothing of it
// left unshown (`left`: another reader took ours, and the head is a longer one). Then it is
// present, so the read never waits, and it has the message's length, so it takes that message
// alone.
template <class Calls>
bool receive_message(Calls& calls, const std::vector<char>& ours) {
  std::vector<char> taken(ours.size());
  DWORD got = 0, available = 0, left = 0;
  if (!calls.peek(taken.data(), static_cast<DWORD>(taken.size()), got, available, left) ||
      got != ours.size() || left != 0 || taken != ours) {
    return false;
  }
  got = 0;
  const bool read = calls.read(taken.data(), static_cast<DWORD>(taken.size()), got);
  return read && got == ours.size() && taken == ours;
}

// The sector size of a volume from what Windows says of it (FileStorageInfo's logical bytes
// per sector, Windows 8 and later; nothing where it does not say): a power of two up to
// file_sector, or else file_sector, a multiple of every sector size.
inline long long sector_size_from(std::optional<long long> logical) {
  if (!logical) return file_sector;
  const long long sector = *logical;
  const bool power_of_two = sector > 0 && (sector & (sector - 1)) == 0;
  return power_of_two && sector <= file_sector ? sector : file_sector;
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
