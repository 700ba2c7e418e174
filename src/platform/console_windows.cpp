// The console on Windows: handles, PeekNamedPipe, and pauses where Windows offers no way to
// wait.
#if !defined(WIN32_LEAN_AND_MEAN)
#define WIN32_LEAN_AND_MEAN
#endif
#if !defined(NOMINMAX)
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <variant>
#include <vector>

#include "platform/console_system.h"
#include "platform/console_ways.h"

namespace console_system {
namespace {
bool is_valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// An anonymous pipe cannot be waited on, and one in no-wait mode (PIPE_NOWAIT) answers at
// once: when it has no data, or no room, we try again after a pause. The pause asks for 1 ms
// and doubles up to 16 ms while nothing comes; Windows sleeps at least a timer tick (about
// 15.6 ms, unless some program has asked for a finer timer), so an answer is seen within a
// tick or two, and a long wait costs next to no processor time.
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

// The ways of reading an input here, each with the steps console_ways.h lists.
using console_ways::cannot_look;
using console_ways::look_answer;

// Anything: a byte per read, so the byte after the number goes with it.
struct byte_at_a_time {
  using fallback = byte_at_a_time;
  look_answer look(HANDLE h, char* into, std::size_t) { return read_some(h, into, 1); }
  bool take(HANDLE, const char*, std::size_t) { return true; }  // read already
  void give_back(HANDLE, std::size_t) {}
};

// A disk file: read ahead, then set the file pointer back over what was not taken. A file
// opened for unbuffered I/O (FILE_FLAG_NO_BUFFERING refuses a buffer that is not aligned) or
// for overlapped I/O (which refuses a read without an OVERLAPPED) is read through a handle of
// our own on the same file, opened without those flags at the same place; at the end the
// given handle's pointer is set right after what was taken.
class file_read_ahead {
 public:
  using fallback = byte_at_a_time;
  file_read_ahead() = default;
  file_read_ahead(file_read_ahead&& other) noexcept : own_(std::exchange(other.own_, nullptr)) {}
  file_read_ahead& operator=(file_read_ahead&& other) noexcept {
    std::swap(own_, other.own_);
    return *this;
  }
  ~file_read_ahead() {
    if (own_ != nullptr) CloseHandle(own_);
  }

  look_answer look(HANDLE h, char* into, std::size_t size) {
    DWORD got = 0;
    if (ReadFile(own_ != nullptr ? own_ : h, into, static_cast<DWORD>(size), &got, nullptr)) {
      return std::size_t{got};
    }
    if (own_ == nullptr && GetLastError() == ERROR_INVALID_PARAMETER && open_own(h)) {
      return look(h, into, size);
    }
    return std::size_t{0};
  }
  bool take(HANDLE, const char*, std::size_t) { return true; }  // read already
  void give_back(HANDLE h, std::size_t untaken) {
    LARGE_INTEGER back;
    back.QuadPart = -static_cast<LONGLONG>(untaken);
    if (own_ == nullptr) {
      if (untaken > 0) SetFilePointerEx(h, back, nullptr, FILE_CURRENT);
      return;
    }
    LARGE_INTEGER after_the_taken;
    if (SetFilePointerEx(own_, back, &after_the_taken, FILE_CURRENT)) {
      SetFilePointerEx(h, after_the_taken, nullptr, FILE_BEGIN);
    }
  }

 private:
  bool open_own(HANDLE h) {
    const LARGE_INTEGER here{};
    LARGE_INTEGER at;
    if (!SetFilePointerEx(h, here, &at, FILE_CURRENT)) return false;
    own_ = ReOpenFile(h, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (!is_valid(own_)) {
      own_ = nullptr;
      return false;
    }
    return SetFilePointerEx(own_, at, nullptr, FILE_BEGIN) != 0;
  }
  HANDLE own_ = nullptr;
};

// A pipe of bytes: PeekNamedPipe shows what it holds without taking it; a take reads the used
// bytes and checks them, never waiting once they are gone.
struct pipe_look {
  using fallback = byte_at_a_time;
  look_answer look(HANDLE h, char* into, std::size_t size) {
    for (patience wait;; wait.pause()) {
      DWORD got = 0, available = 0;
      if (!PeekNamedPipe(h, into, static_cast<DWORD>(size), &got, &available, nullptr)) {
        return std::size_t{0};  // empty with the writer gone: the end
      }
      if (got > 0) return std::size_t{got};
    }
  }
  bool take(HANDLE h, const char* looked, std::size_t count) {
    // Room for a whole look, so that a take of what one look showed is one call and one check.
    char taken[console_input::look_size];
    while (count > 0) {
      const DWORD available = available_now(h);
      if (available == 0) return false;  // gone: another reader took them
      DWORD got = 0;
      const DWORD want =
          static_cast<DWORD>(std::min<std::size_t>({count, available, sizeof taken}));
      if (!ReadFile(h, taken, want, &got, nullptr) && GetLastError() != ERROR_MORE_DATA) {
        return false;
      }
      if (got == 0 || std::memcmp(taken, looked, got) != 0) return false;
      looked += got;
      count -= got;
    }
    return true;
  }
  void give_back(HANDLE, std::size_t) {}
};

// What the named-pipe file system says of a pipe (FSCTL_PIPE_PEEK, under PeekNamedPipe),
// where ntdll answers: whether the writer has gone, and whether a message is queued that
// PeekNamedPipe cannot show (an empty one). Wine counts no messages; Windows does.
struct pipe_state {
  bool writer_gone = false;
  bool message_queued = false;
};

pipe_state state_of(HANDLE h) {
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
  pipe_state state;
  io_status io{};
  peek_buffer peek{};
  if (call != nullptr &&
      call(h, nullptr, nullptr, nullptr, &io, pipe_peek, nullptr, 0, &peek, sizeof peek) >= 0) {
    state.writer_gone = peek.state == closing;
    state.message_queued = peek.messages > 0;
  }
  return state;
}

// A pipe of messages (a named pipe made with PIPE_TYPE_MESSAGE), read as a message socket is
// on POSIX systems: a message is looked at whole and handed out a look at a time, and taken
// whole, once, as soon as any of it is used, after a second look that it is still the one
// looked at. The next message stays. An empty message at the head ends the input.
class message_pipe_look {
 public:
  using fallback = byte_at_a_time;
  look_answer look(HANDLE h, char* into, std::size_t size) {
    if (handed_out_ == message_.size()) {
      if (!look_at_next_message(h, size)) return std::size_t{0};
      handed_out_ = 0;
      received_ = false;
    }
    const std::size_t count = std::min(size, message_.size() - handed_out_);
    std::memcpy(into, message_.data() + handed_out_, count);
    handed_out_ += count;
    return count;
  }
  bool take(HANDLE h, const char*, std::size_t) {
    if (received_) return true;
    received_ = true;
    // Still ours, whole: nothing of it was taken by another reader.
    std::vector<char> taken(message_.size());
    DWORD got = 0, left = 0;
    if (!PeekNamedPipe(h, taken.data(), static_cast<DWORD>(taken.size()), &got, nullptr, &left) ||
        got != message_.size() || left != 0 || taken != message_) {
      return false;
    }
    // Present, so the read never waits; the message's length, so it takes that message alone.
    got = 0;
    const bool read = ReadFile(h, taken.data(), static_cast<DWORD>(taken.size()), &got, nullptr);
    return read && got == message_.size() && taken == message_;
  }
  void give_back(HANDLE, std::size_t) {}

 private:
  // The next message, whole, into `message_`; false at the end: the writer gone with nothing
  // left, or an empty message at the head (PeekNamedPipe shows none of it, but the bytes of
  // the messages behind it, or the pipe file system counts it).
  bool look_at_next_message(HANDLE h, std::size_t size) {
    std::size_t room = size;
    for (patience wait;; wait.pause()) {
      message_.resize(room);
      DWORD got = 0, available = 0, left = 0;
      if (!PeekNamedPipe(h, message_.data(), static_cast<DWORD>(room), &got, &available, &left)) {
        return false;
      }
      if (left > 0) {  // cut short: look again with room for all of it
        room = std::size_t{got} + left;
        wait = patience{};
        continue;
      }
      message_.resize(got);
      if (got > 0) return true;
      if (available > 0) return false;
      const pipe_state state = state_of(h);
      if (state.writer_gone || state.message_queued) return false;
    }
  }

  std::vector<char> message_;
  std::size_t handed_out_ = 0;  // how much of `message_` the looks have handed out
  bool received_ = false;       // `message_` has been received: it goes, used or not
};

// A console in line mode: one read is one line, which goes with the number.
struct console_line {
  using fallback = byte_at_a_time;
  look_answer look(HANDLE h, char* into, std::size_t size) { return read_some(h, into, size); }
  bool take(HANDLE, const char*, std::size_t) { return true; }  // read already
  void give_back(HANDLE, std::size_t) {}
};

using way_of_reading =
    std::variant<byte_at_a_time, file_read_ahead, pipe_look, message_pipe_look, console_line>;

way_of_reading way_of_pipe(HANDLE h) {
  // A socket is a pipe to GetFileType too, but PeekNamedPipe refuses it.
  DWORD available = 0;
  const bool pipe = PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) ||
                    GetLastError() == ERROR_BROKEN_PIPE;
  if (!pipe) return byte_at_a_time{};
  DWORD flags = 0;
  if (GetNamedPipeInfo(h, &flags, nullptr, nullptr, nullptr) && (flags & PIPE_TYPE_MESSAGE) != 0) {
    return message_pipe_look{};
  }
  return pipe_look{};
}

way_of_reading way_of(HANDLE h) {
  if (!is_valid(h)) return byte_at_a_time{};
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
      return file_read_ahead{};
    case FILE_TYPE_CHAR: {
      // A console without line input hands out everything typed ahead: a byte per read.
      DWORD mode = 0;
      const bool lines = GetConsoleMode(h, &mode) && (mode & ENABLE_LINE_INPUT) != 0;
      if (lines) return console_line{};
      return byte_at_a_time{};
    }
    case FILE_TYPE_PIPE:
      return way_of_pipe(h);
    default:
      return byte_at_a_time{};
  }
}
}  // namespace

struct source : console_ways::reading<HANDLE, way_of_reading> {};

handle standard_input() { return reinterpret_cast<handle>(GetStdHandle(STD_INPUT_HANDLE)); }

source* open_source(handle input) {
  const HANDLE h = reinterpret_cast<HANDLE>(input);
  return new source{{h, way_of(h)}};
}

std::size_t look(source& s, char* into, std::size_t size) { return s.look(into, size); }

bool take(source& s, const char* looked, std::size_t count) { return s.take(looked, count); }

void close_source(source* s, std::size_t untaken) {
  s->give_back(untaken);
  delete s;
}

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
