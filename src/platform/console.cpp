#include "platform/console.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#if defined(_WIN32)
#if !defined(WIN32_LEAN_AND_MEAN)
#define WIN32_LEAN_AND_MEAN
#endif
#if !defined(NOMINMAX)
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#endif

namespace {
// One look takes at most this much: a pipe's whole default capacity, and a whole terminal
// line (a terminal hands out at most one line per read).
constexpr std::size_t look_size = 64 * 1024;

// How an input is read so that it gives up no more than the caller takes.
enum class way {
  read_and_give_back,  // a regular file: read ahead, then set the offset back
  look_into_pipe,      // a pipe: copy what it holds (tee, PeekNamedPipe), take what was used
  look_into_socket,    // a stream socket: recv with MSG_PEEK, take what was used
  read_line,           // a terminal: one read is one line, and the line goes with the number
  one_at_a_time,       // anything else: a byte per read, the one after the number included
};
}  // namespace

struct console_input::state {
  native_handle input;
  way how = way::one_at_a_time;
#if !defined(_WIN32)
  int copy[2] = {-1, -1};  // a pipe of our own that tee copies the input pipe into
#endif
  std::unique_ptr<char[]> seen{new char[look_size]};
  std::size_t begin = 0, end = 0;  // seen[begin, end) is looked at but not taken
};

namespace {
#if defined(_WIN32)
HANDLE handle_of(console_input::native_handle h) { return reinterpret_cast<HANDLE>(h); }

bool is_valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// A pipe in no-wait mode (PIPE_NOWAIT), or one that has nothing yet: Windows has no way to
// wait on an anonymous pipe, so we look again after a short sleep.
void wait_a_little() { Sleep(1); }

way way_of(HANDLE h) {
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

// Up to `size` bytes, at least one unless the input has ended or failed.
std::size_t read_some(HANDLE h, char* into, std::size_t size) {
  for (;;) {
    DWORD got = 0;
    if (ReadFile(h, into, static_cast<DWORD>(size), &got, nullptr)) return got;
    if (GetLastError() != ERROR_NO_DATA) return 0;  // the writer has gone, or an error
    wait_a_little();                                // no-wait pipe, nothing there yet
  }
}

std::size_t look_into_pipe(console_input::state& s) {
  for (;;) {
    DWORD got = 0, available = 0;
    if (!PeekNamedPipe(handle_of(s.input), s.seen.get(), static_cast<DWORD>(look_size), &got,
                       &available, nullptr)) {
      return 0;  // empty with the writer gone: the end
    }
    if (got > 0) return got;
    wait_a_little();
  }
}

void give_back(console_input::state& s, std::size_t count) {
  LARGE_INTEGER back;
  back.QuadPart = -static_cast<LONGLONG>(count);
  SetFilePointerEx(handle_of(s.input), back, nullptr, FILE_CURRENT);
}
#else
// Waits until `fd` is ready for `events`. Where poll itself fails (no descriptor allowed by
// RLIMIT_NOFILE, a system-call filter) it sleeps a little instead, so that the caller's next
// try comes later and a long wait never spins.
void wait_for(int fd, short events) {
  pollfd ready{fd, events, 0};
  if (poll(&ready, 1, -1) >= 0 || errno == EINTR) return;
  const timespec pause{0, 10'000'000};
  nanosleep(&pause, nullptr);
}

// Up to `size` bytes, at least one unless the input has ended or failed. A descriptor left
// non-blocking by whoever started us is waited on: no data yet is not the end of the input.
std::size_t read_some(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, into, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_for(fd, POLLIN);
    } else if (errno != EINTR) {
      return 0;
    }
  }
}

way way_of(int fd) {
  struct stat about;
  if (fstat(fd, &about) != 0) return way::one_at_a_time;
  if (S_ISREG(about.st_mode) && lseek(fd, 0, SEEK_CUR) >= 0) return way::read_and_give_back;
  if (S_ISFIFO(about.st_mode)) return way::look_into_pipe;
  if (S_ISSOCK(about.st_mode)) {
    // A datagram would lose the rest of itself when part of it is taken.
    int type = 0;
    socklen_t length = sizeof type;
    const bool stream =
        getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
    return stream ? way::look_into_socket : way::one_at_a_time;
  }
  if (isatty(fd)) return way::read_line;
  return way::one_at_a_time;
}

void close_copy(console_input::state& s) {
  for (int& fd : s.copy) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// Linux's tee(2) copies what a pipe holds into our own pipe without taking it from the input.
// Without it (another system, or a filter that forbids it; also when no descriptor is left
// for our pipe) the pipe is read a byte at a time.
std::size_t look_into_pipe(console_input::state& s) {
#if defined(__linux__)
  const int fd = static_cast<int>(s.input);
  if (s.copy[0] < 0 && pipe2(s.copy, O_CLOEXEC) != 0) s.copy[0] = s.copy[1] = -1;
  while (s.copy[0] >= 0) {
    const ssize_t copied = tee(fd, s.copy[1], look_size, 0);
    if (copied > 0) {
      // Our pipe was empty, and tee copies no more than fits, so this never waits for long.
      std::size_t got = 0;
      while (got < static_cast<std::size_t>(copied)) {
        const std::size_t n = read_some(s.copy[0], s.seen.get() + got, copied - got);
        if (n == 0) break;
        got += n;
      }
      return got;
    }
    if (copied == 0) return 0;  // empty, and no writer left: the end
    if (errno == EAGAIN) {
      wait_for(fd, POLLIN);
    } else if (errno != EINTR) {
      break;
    }
  }
  close_copy(s);
#endif
  s.how = way::one_at_a_time;
  return read_some(static_cast<int>(s.input), s.seen.get(), 1);
}

std::size_t look_into_socket(console_input::state& s) {
  const int fd = static_cast<int>(s.input);
  for (;;) {
    const ssize_t got = recv(fd, s.seen.get(), look_size, MSG_PEEK);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_for(fd, POLLIN);
    } else if (errno != EINTR) {
      return 0;
    }
  }
}

void give_back(console_input::state& s, std::size_t count) {
  lseek(static_cast<int>(s.input), -static_cast<off_t>(count), SEEK_CUR);
}
#endif

// Fills s.seen from the start with what comes next.
std::size_t look_further(console_input::state& s) {
#if defined(_WIN32)
  const HANDLE input = handle_of(s.input);
  if (!is_valid(input)) return 0;
  switch (s.how) {
    case way::look_into_pipe:
      return look_into_pipe(s);
    case way::one_at_a_time:
      return read_some(input, s.seen.get(), 1);
    default:
      return read_some(input, s.seen.get(), look_size);
  }
#else
  const int input = static_cast<int>(s.input);
  switch (s.how) {
    case way::look_into_pipe:
      return look_into_pipe(s);
    case way::look_into_socket:
      return look_into_socket(s);
    case way::one_at_a_time:
      return read_some(input, s.seen.get(), 1);
    default:
      return read_some(input, s.seen.get(), look_size);
  }
#endif
}

// Takes from the input what was only looked at: the same bytes, read over themselves.
void take_looked_at(console_input::state& s, std::size_t count) {
  char* into = s.seen.get() + s.begin;
  while (count > 0) {
#if defined(_WIN32)
    const std::size_t got = read_some(handle_of(s.input), into, count);
#else
    const std::size_t got = read_some(static_cast<int>(s.input), into, count);
#endif
    if (got == 0) return;
    into += got;
    count -= got;
  }
}
}  // namespace

#if defined(_WIN32)
console_input::native_handle console_input::standard() {
  return reinterpret_cast<native_handle>(GetStdHandle(STD_INPUT_HANDLE));
}

console_input::console_input(native_handle input) : state_(new state) {
  state_->input = input;
  if (is_valid(handle_of(input))) state_->how = way_of(handle_of(input));
}
#else
console_input::native_handle console_input::standard() { return 0; }

console_input::console_input(native_handle input) : state_(new state) {
  state_->input = input;
  state_->how = way_of(static_cast<int>(input));
}
#endif

console_input::~console_input() {
  state& s = *state_;
  if (s.how == way::read_and_give_back && s.end > s.begin) give_back(s, s.end - s.begin);
#if !defined(_WIN32)
  close_copy(s);
#endif
}

std::string_view console_input::look() {
  state& s = *state_;
  if (s.begin == s.end) {
    s.begin = 0;
    s.end = look_further(s);
  }
  return {s.seen.get() + s.begin, s.end - s.begin};
}

void console_input::take(std::size_t count) {
  state& s = *state_;
  count = std::min(count, s.end - s.begin);
  if (s.how == way::look_into_pipe || s.how == way::look_into_socket) take_looked_at(s, count);
  s.begin += count;
}

void ignore_failed_write_signals() {
#if defined(SIGPIPE)
  std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(SIGXFSZ)
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

namespace {
struct output_state {
  char buffer[512];
  std::size_t used = 0;
  bool failed = false;
};
output_state output;

// Writes all of [text, text + size) to standard output, or fails it.
void deliver(const char* text, std::size_t size) {
#if defined(_WIN32)
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!is_valid(out)) output.failed = true;
  while (size > 0 && !output.failed) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!WriteFile(out, text, chunk, &wrote, nullptr)) {
      output.failed = true;  // the reader has gone (ERROR_NO_DATA), the disk is full, ...
    } else if (wrote == 0) {
      wait_a_little();  // a pipe in no-wait mode with no room yet
    } else {
      text += wrote;
      size -= wrote;
    }
  }
#else
  while (size > 0 && !output.failed) {
    const ssize_t wrote = write(STDOUT_FILENO, text, size);
    if (wrote > 0) {
      text += wrote;
      size -= static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_for(STDOUT_FILENO, POLLOUT);  // a full pipe, a stopped terminal: not yet
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      output.failed = true;  // EPIPE, ENOSPC, EFBIG, EIO, EBADF: skip every later write
    }
  }
#endif
}

void buffer_char(char c) {
  if (output.used == sizeof output.buffer) flush_output();
  output.buffer[output.used++] = c;
}
}  // namespace

void write_output(std::string_view text) {
  for (const char c : text) {
#if defined(_WIN32)
    // Text mode: a line feed goes out as a carriage return and a line feed.
    if (c == '\n') buffer_char('\r');
#endif
    buffer_char(c);
  }
}

void flush_output() {
  deliver(output.buffer, output.used);
  output.used = 0;
}
