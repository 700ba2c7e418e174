// Standard output on Windows: its handle, with pauses where Windows offers no way to wait
// (waits_windows.h).
#include <algorithm>
#include <cstddef>
#include <optional>

#include "platform/handles_windows.h"
#include "platform/output.h"
#include "platform/output_system.h"
#include "platform/waits_windows.h"

namespace output_system {
namespace {
using windows_handles::at_offset;
using windows_handles::finished;
using windows_handles::set_file_pointer;

// A disk file whose handle refuses a write without an OVERLAPPED (one opened for overlapped
// I/O, as .NET's FileOptions.Asynchronous opens a log): written with the offset in an
// OVERLAPPED, waited for, and the pointer then moved past what was written, as a plain write
// moves it. At the pointer, or at the file's end where the pointer stands before it: on such a
// handle the system keeps no pointer of its own, and its writer may have left it anywhere
// (.NET 6 and later write at offsets of their own and leave it at 0), so a dialogue there would
// overwrite what the file holds. 0 where it fails.
DWORD write_after_the_file(HANDLE out, const char* text, DWORD size) {
  LARGE_INTEGER here{}, length{};
  if (GetFileType(out) != FILE_TYPE_DISK ||
      !SetFilePointerEx(out, LARGE_INTEGER{}, &here, FILE_CURRENT) ||
      !GetFileSizeEx(out, &length)) {
    return 0;
  }
  const LONGLONG from = std::max(here.QuadPart, length.QuadPart);
  OVERLAPPED at = at_offset(from);
  DWORD wrote = 0;
  if (!finished(out, at, WriteFile(out, text, size, &wrote, &at), wrote)) return 0;
  return set_file_pointer(out, from + wrote) ? wrote : 0;
}
}  // namespace

const std::string_view line_end = "\r\n";

bool write_standard_output(const char* text, std::size_t size) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!windows_handles::is_valid(out)) return false;
  bool at_offsets = false;  // the handle takes only writes at an offset
  console_system::patience waits;
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    const DWORD wrote = console_system::until_answered(waits, [&]() -> std::optional<DWORD> {
      DWORD done = 0;
      if (!at_offsets && WriteFile(out, text, chunk, &done, nullptr)) {
        if (done == 0) return std::nullopt;  // a pipe in no-wait mode with no room yet
        return done;
      }
      // Refused without an OVERLAPPED (ERROR_INVALID_PARAMETER): a disk file opened for
      // overlapped I/O. Otherwise the reader has gone (ERROR_NO_DATA), the disk is full, ...
      if (!at_offsets && GetLastError() != ERROR_INVALID_PARAMETER) return 0;
      at_offsets = true;
      return write_after_the_file(out, text, chunk);
    });
    if (wrote == 0) return false;
    // A partial write goes on where it stopped, and the next wait starts short again.
    text += wrote;
    size -= wrote;
    waits.reset();
  }
  return true;
}

}  // namespace output_system

// Windows raises no signal for a failed write: the write just fails.
void ignore_failed_write_signals() {}
