// The console on POSIX systems: file descriptors, poll, and on Linux tee(2).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/console.h"
#include "platform/console_system.h"

namespace console_system {
namespace {
int fd_of(const source& s) { return static_cast<int>(s.input); }

// Waits until `fd` is ready for `events`. Where poll itself fails (no descriptor allowed by
// RLIMIT_NOFILE, a system-call filter) it sleeps a little instead, so that the caller's next
// try comes later and a long wait never spins.
void wait_for(int fd, short events) {
  pollfd ready{fd, events, 0};
  if (poll(&ready, 1, -1) >= 0 || errno == EINTR) return;
  const timespec pause{0, 10'000'000};
  nanosleep(&pause, nullptr);
}

// Runs a read or write `call` on `fd` until it gives a result, or fails for good (-1, errno
// set). No data yet, or no room yet, on a descriptor left non-blocking by whoever started us
// is not the end: it waits for `events` and tries again; an interrupted call is tried again.
template <class Call>
ssize_t when_ready(int fd, short events, Call call) {
  for (;;) {
    const ssize_t result = call();
    if (result >= 0) return result;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_for(fd, events);
    } else if (errno != EINTR) {
      return -1;
    }
  }
}

// Up to `size` bytes; 0 at the end of the input or on an error.
std::size_t read_some(int fd, char* into, std::size_t size) {
  const ssize_t got = when_ready(fd, POLLIN, [&] { return read(fd, into, size); });
  return got > 0 ? static_cast<std::size_t>(got) : 0;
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

void close_copy(source& s) {
  for (int& fd : s.copy) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// tee(2) copies what a pipe holds into our own pipe without taking it from the input. Without
// it (another system, a filter that forbids it, no descriptor left for our pipe) nothing is
// copied and the pipe is read a byte at a time instead.
std::size_t look_into_pipe(source& s, char* into, std::size_t size) {
#if defined(__linux__)
  if (s.copy[0] < 0 && pipe2(s.copy, O_CLOEXEC) != 0) s.copy[0] = s.copy[1] = -1;
  if (s.copy[0] >= 0) {
    const ssize_t copied =
        when_ready(fd_of(s), POLLIN, [&] { return tee(fd_of(s), s.copy[1], size, 0); });
    if (copied == 0) return 0;  // empty, and no writer left: the end
    if (copied > 0) {
      // Our pipe was empty and holds all of it: reading it back never waits.
      std::size_t got = 0;
      while (got < static_cast<std::size_t>(copied)) {
        const std::size_t n = read_some(s.copy[0], into + got, copied - got);
        if (n == 0) break;
        got += n;
      }
      return got;
    }
  }
  close_copy(s);
#else
  static_cast<void>(size);
#endif
  s.how = way::one_at_a_time;
  return read_some(fd_of(s), into, 1);
}

std::size_t look_into_socket(source& s, char* into, std::size_t size) {
  const ssize_t got =
      when_ready(fd_of(s), POLLIN, [&] { return recv(fd_of(s), into, size, MSG_PEEK); });
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}
}  // namespace

handle standard_input() { return STDIN_FILENO; }

source open(handle input) { return {input, way_of(static_cast<int>(input))}; }

void close(source& s) { close_copy(s); }

std::size_t take(source& s, char* into, std::size_t size) {
  return read_some(fd_of(s), into, s.how == way::one_at_a_time ? 1 : size);
}

std::size_t look(source& s, char* into, std::size_t size) {
  switch (s.how) {
    case way::look_into_pipe:
      return look_into_pipe(s, into, size);
    case way::look_into_socket:
      return look_into_socket(s, into, size);
    default:
      return take(s, into, size);
  }
}

void give_back(source& s, std::size_t count) {
  lseek(fd_of(s), -static_cast<off_t>(count), SEEK_CUR);
}

const std::string_view line_end = "\n";

bool write_standard_output(const char* text, std::size_t size) {
  while (size > 0) {
    // A full pipe or a stopped terminal is waited for; EPIPE, ENOSPC, EFBIG, EIO and EBADF
    // fail the output.
    const ssize_t wrote =
        when_ready(STDOUT_FILENO, POLLOUT, [&] { return write(STDOUT_FILENO, text, size); });
    if (wrote <= 0) return false;
    // A partial write goes on where it stopped.
    text += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace console_system

void ignore_failed_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}
