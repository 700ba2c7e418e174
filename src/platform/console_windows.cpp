// The console on Windows: handles, PeekNamedPipe, and short sleeps where Windows offers no
// way to wait.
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
HANDLE handle_of(handle h) { return reinterpret_cast<HANDLE>(h); }

bool is_valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// An anonymous pipe cannot be waited on, and one in no-wait mode (PIPE_NOWAIT) answers at
// once: when it has no data, or no room, we try again after a short sleep.
void wait_a_little() { Sleep(1); }

way way_of(HANDLE h) {
  if (!is_valid(h)) return way::one_at_a_time;
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
      return way::read_and_give_back;
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      return GetConsoleMode(h, &mode) ? way::read_line : way::one_at_a_time;
    }
    case FILE_TYPE_PIPE: {
      // A socket is a pipe to GetFileType too, but cannot be peeked into like one.
      DWORD available = 0;
      const bool pipe = PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) ||
                        GetLastError() == ERROR_BROKEN_PIPE;
      return pipe ? way::look_into_pipe : way::one_at_a_time;
    }
    default:
      return way::one_at_a_time;
  }
}

std::size_t look_into_pipe(source& s, char* into, std::size_t size) {
  for (;;) {
    DWORD got = 0, available = 0;
    if (!PeekNamedPipe(handle_of(s.input), into, static_cast<DWORD>(size), &got, &available,
                       nullptr)) {
      return 0;  // empty with the writer gone: the end
    }
    if (got > 0) return got;
    wait_a_little();
  }
}
}  // namespace

handle standard_input() { return reinterpret_cast<handle>(GetStdHandle(STD_INPUT_HANDLE)); }

source open(handle input) { return {input, way_of(handle_of(input))}; }

void close(source&) {}

std::size_t take(source& s, char* into, std::size_t size) {
  const HANDLE input = handle_of(s.input);
  if (!is_valid(input)) return 0;
  if (s.how == way::one_at_a_time) size = 1;
  for (;;) {
    DWORD got = 0;
    if (ReadFile(input, into, static_cast<DWORD>(size), &got, nullptr)) return got;
    if (GetLastError() != ERROR_NO_DATA) return 0;  // the writer has gone, or an error
    wait_a_little();                                // a no-wait pipe with nothing yet
  }
}

std::size_t look(source& s, char* into, std::size_t size) {
  return s.how == way::look_into_pipe ? look_into_pipe(s, into, size) : take(s, into, size);
}

void give_back(source& s, std::size_t count) {
  LARGE_INTEGER back;
  back.QuadPart = -static_cast<LONGLONG>(count);
  SetFilePointerEx(handle_of(s.input), back, nullptr, FILE_CURRENT);
}

const std::string_view line_end = "\r\n";

bool write_standard_output(const char* text, std::size_t size) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!is_valid(out)) return false;
  while (size > 0) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    // Fails when the reader has gone (ERROR_NO_DATA), the disk is full, ...
    if (!WriteFile(out, text, chunk, &wrote, nullptr)) return false;
    if (wrote == 0) {
      wait_a_little();  // a pipe in no-wait mode with no room yet
    } else {
      // A partial write goes on where it stopped.
      text += wrote;
      size -= wrote;
    }
  }
  return true;
}

}  // namespace console_system

// Windows raises no signal for a failed write: the write just fails.
void ignore_failed_write_signals() {}
