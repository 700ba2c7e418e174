// Small helpers on Windows handles that standard input and standard output both use.
#pragma once

#include "platform/windows_api.h"

namespace windows_handles {

inline bool is_valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// Waits for an overlapped handle's call that went on after it returned; true when it ended
// well, with `done` bytes.
inline bool finished(HANDLE h, OVERLAPPED& at, BOOL answered, DWORD& done) {
  if (answered) return true;
  return GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(h, &at, &done, TRUE);
}

// A call at an explicit offset, as an overlapped handle needs and any handle takes.
inline OVERLAPPED at_offset(LONGLONG offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

inline bool set_file_pointer(HANDLE h, long long offset) {
  LARGE_INTEGER at;
  at.QuadPart = offset;
  return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != 0;
}

}  // namespace windows_handles
