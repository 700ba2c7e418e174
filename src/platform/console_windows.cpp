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

#include "platform/console.h"
#include "platform/console_system.h"

namespace console_system {
namespace {
// How an input is read so that it gives up no more than the caller takes.
enum class way {
  read_and_give_back,  // a disk file: read ahead, then set the file pointer back
  look_into_pipe,      // a pipe: PeekNamedPipe, then take what was used
  read_line,           // a console in line mode: one read is one line, which goes with the number
  one_at_a_time,       // anything else: a byte per read, the one after the number included
};
}  // namespace

struct source {
  HANDLE input;
  way how;
};

namespace {
bool is_valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// An anonymous pipe cannot be waited on, and one in no-wait mode (PIPE_NOWAIT) answers at
// once: when it has no data, or no room, we try again after a pause. The pause doubles from
// 1 ms up to 16 ms while nothing comes, so that a quick answer is seen at once and a long
// wait costs next to no processor time.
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

way way_of(HANDLE h) {
  if (!is_valid(h)) return way::one_at_a_time;
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
      return way::read_and_give_back;
    case FILE_TYPE_CHAR: {
      // A console without line input hands out everything typed ahead.
      DWORD mode = 0;
      const bool lines = GetConsoleMode(h, &mode) && (mode & ENABLE_LINE_INPUT) != 0;
      return lines ? way::read_line : way::one_at_a_time;
    }
    case FILE_TYPE_PIPE: {
      // A socket is a pipe to GetFileType too, but PeekNamedPipe refuses it.
      DWORD available = 0;
      const bool pipe = PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) ||
                        GetLastError() == ERROR_BROKEN_PIPE;
      return pipe ? way::look_into_pipe : way::one_at_a_time;
    }
    default:
      return way::one_at_a_time;
  }
}

// Up to `size` bytes; 0 at the end of the input or on an error.
std::size_t read_some(HANDLE input, char* into, std::size_t size) {
  if (!is_valid(input)) return 0;
  for (patience wait;; wait.pause()) {
    DWORD got = 0;
    if (ReadFile(input, into, static_cast<DWORD>(size), &got, nullptr)) return got;
    if (GetLastError() != ERROR_NO_DATA) return 0;  // the writer has gone, or an error
  }
}

std::size_t look_into_pipe(HANDLE input, char* into, std::size_t size) {
  for (patience wait;; wait.pause()) {
    DWORD got = 0, available = 0;
    if (!PeekNamedPipe(input, into, static_cast<DWORD>(size), &got, &available, nullptr)) {
      return 0;  // empty with the writer gone: the end
    }
    if (got > 0) return got;
  }
}
}  // namespace

handle standard_input() { return reinterpret_cast<handle>(GetStdHandle(STD_INPUT_HANDLE)); }

source* open_source(handle input) {
  const HANDLE h = reinterpret_cast<HANDLE>(input);
  return new source{h, way_of(h)};
}

std::size_t look(source& s, char* into, std::size_t size) {
  switch (s.how) {
    case way::look_into_pipe:
      return look_into_pipe(s.input, into, size);
    case way::one_at_a_time:
      return read_some(s.input, into, 1);
    default:
      return read_some(s.input, into, size);
  }
}

bool take(source& s, const char* looked, std::size_t count) {
  if (s.how != way::look_into_pipe) return true;  // read already
  // Taken now from the pipe itself: the same bytes, read over themselves.
  while (count > 0) {
    const std::size_t got = read_some(s.input, looked, count);
    if (got == 0) return false;
    looked += got;
    count -= got;
  }
  return true;
}

void close_source(source* s, std::size_t untaken) {
  if (s->how == way::read_and_give_back && untaken > 0) {
    LARGE_INTEGER back;
    back.QuadPart = -static_cast<LONGLONG>(untaken);
    SetFilePointerEx(s->input, back, nullptr, FILE_CURRENT);
  }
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
