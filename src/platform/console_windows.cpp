// The console on Windows: handles, PeekNamedPipe, and pauses where Windows offers no way to
// wait.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/console_system.h"

namespace console_system {
namespace {
bool is_valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

HANDLE handle_of(handle input) { return reinterpret_cast<HANDLE>(input); }

// An anonymous pipe cannot be waited on, and one in no-wait mode (PIPE_NOWAIT) answers at
// once: when it has no data, or no room, we try again after a pause. The pause asks for 1 ms
// and doubles up to 16 ms while nothing comes; Windows sleeps at least a timer tick (about
// 15.6 ms, unless some program has asked for a finer timer), so an answer is seen within a
// tick or two, and a long wait costs little processor time (platforms.md gives it).
class patience {
 public:
  void pause() {
    Sleep(next_ms_);
    next_ms_ = std::min(next_ms_ * 2, longest_ms);
  }

 private:
  static constexpr DWORD longest_ms = 16;
  DWORD next_ms_ = 1;
};

// Up to `size` bytes; 0 at the end of the input or on an error. A read shorter than a message
// of a pipe in message read mode fails with ERROR_MORE_DATA, but its bytes have come.
std::size_t read_some(HANDLE input, char* into, std::size_t size) {
  if (!is_valid(input)) return 0;
  for (patience wait;; wait.pause()) {
    DWORD got = 0;
    if (ReadFile(input, into, static_cast<DWORD>(size), &got, nullptr)) return got;
    if (GetLastError() == ERROR_MORE_DATA) return got;
    if (GetLastError() != ERROR_NO_DATA) return 0;  // the writer has gone, or an error
  }
}

// How many bytes a pipe holds now, without waiting; 0 when it is empty, the writer is gone, or
// it cannot be looked into.
DWORD available_now(HANDLE input) {
  DWORD available = 0;
  return PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) ? available : 0;
}
}  // namespace

look_answer byte_at_a_time::look(char* into, std::size_t) { return read_some(input, into, 1); }

bool file_at_offsets::read_at(LONGLONG offset, DWORD size, DWORD& got) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  got = 0;
  if (ReadFile(input, aligned_, size, &got, &at)) return true;
  // An overlapped handle's read goes on after the call: wait for it.
  if (GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(input, &at, &got, TRUE)) {
    return true;
  }
  got = 0;
  return GetLastError() == ERROR_HANDLE_EOF;  // at or past the end: nothing
}

look_answer file_at_offsets::look(char* into, std::size_t size) {
  if (next_ < 0) {
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(input, LARGE_INTEGER{}, &at, FILE_CURRENT)) return std::nullopt;
    storage_.reset(new char[console_input::look_size + 2 * sector]);
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
    aligned_ = storage_.get() + (sector - address % sector) % sector;
    next_ = at.QuadPart;
  }
  // From the sector that holds the next byte, whole sectors that hold `size` bytes after it.
  const LONGLONG from = next_ - next_ % static_cast<LONGLONG>(sector);
  const std::size_t skip = static_cast<std::size_t>(next_ - from);
  const std::size_t whole = (skip + size + sector - 1) / sector * sector;
  DWORD got = 0;
  if (!read_at(from, static_cast<DWORD>(whole), got)) {
    // A handle that cannot be read at an offset at all is read a byte at a time.
    return read_once_ ? look_answer{0} : std::nullopt;
  }
  read_once_ = true;
  if (got <= skip) return std::size_t{0};
  const std::size_t count = std::min(size, std::size_t{got} - skip);
  std::memcpy(into, aligned_ + skip, count);
  next_ += static_cast<LONGLONG>(count);
  return count;
}

void file_at_offsets::give_back(std::size_t untaken) {
  if (next_ < 0) return;
  LARGE_INTEGER after_the_taken;
  after_the_taken.QuadPart = next_ - static_cast<LONGLONG>(untaken);
  SetFilePointerEx(input, after_the_taken, nullptr, FILE_BEGIN);
}

look_answer pipe_look::look(char* into, std::size_t size) {
  for (patience wait;; wait.pause()) {
    DWORD got = 0, available = 0;
    if (!PeekNamedPipe(input, into, static_cast<DWORD>(size), &got, &available, nullptr)) {
      return std::size_t{0};  // empty with the writer gone: the end
    }
    if (got > 0) return std::size_t{got};
  }
}

// Reads no more than the pipe holds, so the read does not wait. An anonymous pipe has no read
// that cannot wait but its no-wait mode, which belongs to the pipe and so to every reader of
// it: should another reader empty the pipe between the count and the read, the read waits for
// the writer's next bytes or its end, and the take then fails (platforms.md).
bool pipe_look::take(const char* looked, std::size_t count) {
  room.taken.resize(std::min(count, console_input::look_size));
  while (count > 0) {
    const DWORD available = available_now(input);
    if (available == 0) return false;  // gone: another reader took them
    DWORD got = 0;
    const DWORD want =
        static_cast<DWORD>(std::min<std::size_t>({count, available, room.taken.size()}));
    if (!ReadFile(input, room.taken.data(), want, &got, nullptr) &&
        GetLastError() != ERROR_MORE_DATA) {
      return false;
    }
    if (got == 0 || std::memcmp(room.taken.data(), looked, got) != 0) return false;
    looked += got;
    count -= got;
  }
  return true;
}

namespace {
// Whether the writer of a pipe has gone, from what the named-pipe file system says of it
// (FSCTL_PIPE_PEEK, under PeekNamedPipe, where ntdll answers). PeekNamedPipe itself still
// succeeds, with nothing to show, while an empty message is queued after the writer went.
bool writer_gone(HANDLE h) {
  using fs_control =
      LONG(WINAPI*)(HANDLE, HANDLE, void*, void*, void*, ULONG, void*, ULONG, void*, ULONG);
  struct io_status {
    void* status;
    ULONG_PTR information;
  };
  struct peek_buffer {
    ULONG state, available, messages, length;
  };
  constexpr ULONG pipe_peek = 0x0011400C;  // FSCTL_PIPE_PEEK
  constexpr ULONG closing = 4;             // FILE_PIPE_CLOSING_STATE
  static const auto call = reinterpret_cast<fs_control>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtFsControlFile")));
  io_status io{};
  peek_buffer peek{};
  return call != nullptr &&
         call(h, nullptr, nullptr, nullptr, &io, pipe_peek, nullptr, 0, &peek, sizeof peek) >= 0 &&
         peek.state == closing;
}

// The next message, whole, into `message`; false at the end: the writer gone with nothing
// left, or an empty message at the head (PeekNamedPipe shows none of it, but the bytes of the
// messages behind it, or the writer's having gone). An empty message with nothing behind it
// and the writer still there looks like no message yet, and is waited on.
bool look_at_next_message(HANDLE input, held_message& message, std::size_t size) {
  std::size_t room = size;
  for (patience wait;; wait.pause()) {
    DWORD got = 0, available = 0, left = 0;
    if (!PeekNamedPipe(input, message.room(room), static_cast<DWORD>(room), &got, &available,
                       &left)) {
      return false;
    }
    if (left > 0) {  // cut short: look again with room for all of it
      room = std::size_t{got} + left;
      wait = patience{};
      continue;
    }
    message.hold(got);
    if (got > 0) return true;
    if (available > 0 || writer_gone(input)) return false;
  }
}
}  // namespace

look_answer message_pipe_look::look(char* into, std::size_t size) {
  if (message.all_handed_out()) {
    if (!look_at_next_message(input, message, size)) return std::size_t{0};
    received = false;
  }
  return message.hand_out(into, size);
}

bool message_pipe_look::take(const char*, std::size_t) {
  if (received) return true;
  received = true;
  // Still ours, whole: nothing of it was taken by another reader.
  const std::vector<char>& ours = message.bytes();
  std::vector<char> taken(ours.size());
  DWORD got = 0, left = 0;
  if (!PeekNamedPipe(input, taken.data(), static_cast<DWORD>(taken.size()), &got, nullptr, &left) ||
      got != ours.size() || left != 0 || taken != ours) {
    return false;
  }
  // Present, so the read never waits; the message's length, so it takes that message alone.
  got = 0;
  const bool read = ReadFile(input, taken.data(), static_cast<DWORD>(taken.size()), &got, nullptr);
  return read && got == ours.size() && taken == ours;
}

look_answer console_line::look(char* into, std::size_t size) {
  return read_some(input, into, size);
}

namespace {
way_of_reading way_of_pipe(HANDLE h) {
  // A socket is a pipe to GetFileType too, but PeekNamedPipe refuses it.
  DWORD available = 0;
  const bool pipe = PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) ||
                    GetLastError() == ERROR_BROKEN_PIPE;
  if (!pipe) return byte_at_a_time{{h}};
  DWORD flags = 0;
  if (GetNamedPipeInfo(h, &flags, nullptr, nullptr, nullptr) && (flags & PIPE_TYPE_MESSAGE) != 0) {
    return message_pipe_look{{h}, {}};
  }
  return pipe_look{{h}, {}};
}
}  // namespace

way_of_reading way_of(handle input) {
  const HANDLE h = handle_of(input);
  if (!is_valid(h)) return byte_at_a_time{{h}};
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
      return file_at_offsets{h};
    case FILE_TYPE_CHAR: {
      // A console without line input hands out everything typed ahead: a byte per read.
      DWORD mode = 0;
      const bool lines = GetConsoleMode(h, &mode) && (mode & ENABLE_LINE_INPUT) != 0;
      if (lines) return console_line{{h}};
      return byte_at_a_time{{h}};
    }
    case FILE_TYPE_PIPE:
      return way_of_pipe(h);
    default:
      return byte_at_a_time{{h}};
  }
}

way_of_reading way_without_a_look(handle input, const way_of_reading&) {
  return byte_at_a_time{{handle_of(input)}};
}

handle standard_input() { return reinterpret_cast<handle>(GetStdHandle(STD_INPUT_HANDLE)); }

const std::string_view line_end = "\r\n";

bool write_standard_output(const char* text, std::size_t size) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!is_valid(out)) return false;
  for (patience wait; size > 0;) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    // Fails when the reader has gone (ERROR_NO_DATA), the disk is full, ...
    if (!WriteFile(out, text, chunk, &wrote, nullptr)) return false;
    if (wrote == 0) {
      wait.pause();  // a pipe in no-wait mode with no room yet
    } else {
      // A partial write goes on where it stopped, and the next wait starts short again.
      text += wrote;
      size -= wrote;
      wait = patience{};
    }
  }
  return true;
}

// Windows raises no signal for a failed write: the write just fails.
void ignore_failed_write_signals() {}

}  // namespace console_system
