// The console on Windows: handles, PeekNamedPipe, and pauses where Windows offers no way to
// wait (waits_windows.h).
#include "platform/console_windows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/handles_windows.h"
#include "platform/waits_windows.h"

namespace console_system {
namespace {
using windows_handles::at_offset;
using windows_handles::finished;
using windows_handles::is_valid;
using windows_handles::set_file_pointer;

HANDLE handle_of(handle input) { return reinterpret_cast<HANDLE>(input); }

// Up to `size` bytes; 0 at the end of the input or on an error. A read shorter than a message
// of a pipe in message read mode fails with ERROR_MORE_DATA, but its bytes have come. A pipe
// in no-wait mode with nothing there answers ERROR_NO_DATA: not yet.
std::size_t read_some(HANDLE input, char* into, std::size_t size) {
  if (!is_valid(input)) return 0;
  return until_answered([&]() -> std::optional<std::size_t> {
    DWORD got = 0;
    if (ReadFile(input, into, static_cast<DWORD>(size), &got, nullptr)) return got;
    if (GetLastError() == ERROR_MORE_DATA) return got;
    if (GetLastError() == ERROR_NO_DATA) return std::nullopt;
    return 0;  // the writer has gone, or an error
  });
}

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

// Windows' calls on a pipe, as the templates of console_windows.h make them.
struct pipe_calls {
  HANDLE input;
  bool peek(char* into, DWORD size, DWORD& got, DWORD& available, DWORD& left) const {
    return PeekNamedPipe(input, into, size, &got, &available, &left);
  }
  bool read(char* into, DWORD size, DWORD& got) const {
    return ReadFile(input, into, size, &got, nullptr);
  }
  bool set_read_mode(DWORD mode) const {
    return SetNamedPipeHandleState(input, &mode, nullptr, nullptr);
  }
};

// The sector size of the volume that holds a file.
long long volume_sector(HANDLE file) {
  FILE_STORAGE_INFO storage{};
  if (!GetFileInformationByHandleEx(file, FileStorageInfo, &storage, sizeof storage)) {
    return sector_size_from(std::nullopt);
  }
  return sector_size_from(static_cast<long long>(storage.LogicalBytesPerSector));
}
}  // namespace

look_answer byte_at_a_time::look(char* into, std::size_t) { return read_some(input, into, 1); }

bool file_at_offsets::read_at(LONGLONG offset, DWORD size, DWORD& got) {
  OVERLAPPED at = at_offset(offset);
  got = 0;
  // An overlapped handle's read goes on after the call: wait for it.
  if (finished(input, at, ReadFile(input, aligned_, size, &got, &at), got)) return true;
  got = 0;
  return GetLastError() == ERROR_HANDLE_EOF;  // at or past the end: nothing
}

look_answer file_at_offsets::look(char* into, std::size_t size) {
  if (next_ < 0) {
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(input, LARGE_INTEGER{}, &at, FILE_CURRENT)) return std::nullopt;
    storage_.reset(new char[console_input::look_size + 2 * file_sector]);
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
    aligned_ = storage_.get() + (file_sector - address % file_sector) % file_sector;
    next_ = at.QuadPart;
  }
  // From the sector that holds the next byte, whole sectors that hold `size` bytes after it.
  const LONGLONG from = next_ - next_ % file_sector;
  const std::size_t skip = static_cast<std::size_t>(next_ - from);
  const std::size_t sector = static_cast<std::size_t>(file_sector);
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
  // Right after what was taken; on a handle opened for unbuffered I/O, which Windows lets
  // stand only at whole sectors of its volume, the first sector's start after it.
  place_file_pointer(next_ - static_cast<LONGLONG>(untaken), volume_sector(input),
                     [this](long long offset) { return set_file_pointer(input, offset); });
}

look_answer pipe_look::look(char* into, std::size_t size) {
  patience waits;
  const auto shown = [&]() -> std::optional<std::size_t> {
    DWORD got = 0, available = 0;
    const auto peek = [&] {
      return PeekNamedPipe(input, into, static_cast<DWORD>(size), &got, &available, nullptr);
    };
    if (!peek()) return 0;  // empty with the writer gone: the end
    // PeekNamedPipe reads a message pipe in message mode whatever the handle's read mode: at
    // an empty message it shows nothing while `available` counts the bytes behind it. Read as
    // bytes, the empty message holds none: it goes, and the look is made again.
    pipe_calls calls{input};
    while (got == 0 && available > 0 && skip_empty_message(calls)) {
      if (!peek()) return 0;
    }
    // Nothing to show: nothing written yet, or an empty message with nothing behind it.
    if (got == 0) return std::nullopt;
    return std::size_t{got};
  };
  return look_until_shown(waits, shown, [this] { return writer_gone(input); });
}

// Reads no more than the pipe holds, so the read does not wait. An anonymous pipe has no read
// that cannot wait but its no-wait mode, which belongs to the pipe and so to every reader of
// it: should another reader empty the pipe between the count and the read, the read waits for
// the writer's next bytes or its end, and the take then fails (platforms.md).
bool pipe_look::take(const char* looked, std::size_t count) {
  pipe_calls calls{input};
  return take_checked(room, looked, count, [&calls](char* into, std::size_t size) {
    return take_from_pipe(calls, into, size);
  });
}

// The next message, whole, into `message`: its length; 0 at the end, the writer gone with
// nothing left, or an empty message at the head (PeekNamedPipe shows none of it, but the bytes
// of the messages behind it, or the writer's having gone). An empty message with nothing
// behind it and the writer still there looks like no message yet, and is waited on.
look_answer pipe_messages::look(HANDLE input, held_message& message, std::size_t size) {
  std::size_t room = size;
  patience waits;
  const auto shown = [&]() -> std::optional<std::size_t> {
    DWORD got = 0, available = 0, left = 0;
    // A look cut short (bytes left of this message) is made again at once, with room for all
    // of it.
    do {
      room = std::max(room, std::size_t{got} + std::size_t{left});
      if (!PeekNamedPipe(input, message.room(room), static_cast<DWORD>(room), &got, &available,
                         &left)) {
        return 0;
      }
    } while (left > 0);
    message.hold(got);
    if (got > 0 || available > 0) return std::size_t{got};
    return std::nullopt;
  };
  return look_until_shown(waits, shown, [input] { return writer_gone(input); });
}

bool pipe_messages::receive(HANDLE input, const std::vector<char>& ours) {
  pipe_calls calls{input};
  return receive_message(calls, ours);
}

// A read of no bytes takes an empty message at the head, and nothing of a longer one (that
// read fails with ERROR_MORE_DATA and leaves it whole). Where the writer has gone with nothing
// left it fails at once.
void pipe_messages::receive_empty(HANDLE input) {
  char none = 0;
  DWORD got = 0;
  ReadFile(input, &none, 0, &got, nullptr);
}

namespace {
// A console's mode says it hands out lines (ENABLE_LINE_INPUT), now.
bool hands_out_lines(HANDLE console) {
  DWORD mode = 0;
  return GetConsoleMode(console, &mode) && (mode & ENABLE_LINE_INPUT) != 0;
}

std::size_t read_console(HANDLE console, char* into, std::size_t size) {
  patience waits;
  return read_console_with(
      waits,
      [console](char* to, DWORD count, DWORD& got) {
        return ReadFile(console, to, count, &got, nullptr);
      },
      into, size);
}
}  // namespace

look_answer console_keys::look(char* into, std::size_t size) {
  if (ended) return std::size_t{0};
  const std::size_t got = read_console(input, into, hands_out_lines(input) ? size : 1);
  ended = got == 0;
  if (got > 0) at_line_end = into[got - 1] == '\n';
  return got;
}

// With line input, the line the number ended in goes whole: it is read on to its end.
void console_keys::read_on_to_the_line_end() {
  char rest[512];
  while (!ended && !at_line_end && hands_out_lines(input)) look(rest, sizeof rest);
}

namespace {
way_of_reading way_of_pipe(HANDLE h) {
  // A socket is a pipe to GetFileType too, but PeekNamedPipe refuses it.
  DWORD available = 0;
  const bool pipe = PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) ||
                    GetLastError() == ERROR_BROKEN_PIPE;
  if (!pipe) return way_reading<byte_at_a_time>(h);
  // As the handle's read mode says: a message pipe's end in byte read mode (what CreateFile
  // opens) reads through the message boundaries, as every other reader of it does.
  DWORD state = 0;
  if (GetNamedPipeHandleStateW(h, &state, nullptr, nullptr, nullptr, nullptr, 0) &&
      (state & PIPE_READMODE_MESSAGE) != 0) {
    return way_reading<message_pipe_look>(h);
  }
  return way_reading<pipe_look>(h);
}
}  // namespace

way_of_reading way_of(handle input) {
  const HANDLE h = handle_of(input);
  if (!is_valid(h)) return way_reading<byte_at_a_time>(h);
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
      return way_reading<file_at_offsets>(h);
    case FILE_TYPE_CHAR: {
      // A console, or another character device (NUL, a serial port), read a byte at a time.
      DWORD mode = 0;
      if (GetConsoleMode(h, &mode)) return way_reading<console_keys>(h);
      return way_reading<byte_at_a_time>(h);
    }
    case FILE_TYPE_PIPE:
      return way_of_pipe(h);
    default:
      return way_reading<byte_at_a_time>(h);
  }
}

handle standard_input() { return reinterpret_cast<handle>(GetStdHandle(STD_INPUT_HANDLE)); }

}  // namespace console_system
