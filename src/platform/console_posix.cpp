// The console on POSIX systems: file descriptors and poll, and on Linux tee(2) (built with
// STEPHENSEN_LINUX_IO; without it, exactly as another POSIX system reads).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/console_system.h"

#if !defined(STEPHENSEN_LINUX_IO)
#error "STEPHENSEN_LINUX_IO must be 1 (Linux's own calls) or 0 (POSIX calls only)"
#endif

namespace console_system {
namespace {
// How an input is read so that it gives up no more than the caller takes.
enum class way {
  read_and_give_back,  // a regular file: read ahead, then set the offset back
  look_into_pipe,      // a pipe on Linux: tee(2) copies it without taking, then take what was used
  look_into_socket,    // a stream socket: the same with recv(MSG_PEEK)
  look_into_messages,  // a datagram or seqpacket socket: a whole message looked at, taken if used
  read_line,           // a canonical terminal: one read is one line, which goes with the number
  one_at_a_time,       // anything else: a byte per read, the one after the number included
};
}  // namespace

struct source {
  source(int input, way read_so) : fd(input), how(read_so) {}
  int fd;
  way how;
  int copy[2] = {-1, -1};      // look_into_pipe: our own pipe that tee(2) copies the input into
  std::vector<char> message;   // look_into_messages: the message looked at, whole
  std::size_t handed = 0;      // how much of `message` the looks have copied out
  bool message_taken = false;  // `message` has been received: it goes, used or not
  int direct_flags = -1;       // a file opened with O_DIRECT: its flags, put back at close
};

namespace {
// How long to sleep where the system offers no way to wait that works.
void pause_a_little() {
  const timespec pause{0, 10'000'000};
  nanosleep(&pause, nullptr);
}

// Waits until `fd` is ready for `events`; true when poll said so. Where poll fails (no
// descriptor allowed by RLIMIT_NOFILE, a system-call filter) or answers without the event
// (POLLNVAL for a descriptor the system cannot poll) it sleeps a little instead, so that the
// caller's next try comes later and a long wait never spins.
bool wait_for(int fd, short events) {
  pollfd ready{fd, events, 0};
  const int answer = poll(&ready, 1, -1);
  if (answer > 0 && (ready.revents & events) != 0) return true;
  if (answer < 0 && errno == EINTR) return false;  // a signal: try again at once
  pause_a_little();
  return false;
}

// Runs a read or write `call` on `fd` until it gives a result, or fails for good (-1, errno
// set). No data yet, or no room yet, on a descriptor left non-blocking by whoever started us
// is not the end: it waits for `events` and tries again; an interrupted call is tried again.
// A call that stays not ready after poll said it was ready is tried again only after a pause.
template <class Call>
ssize_t when_ready(int fd, short events, Call call) {
  bool poll_said_ready = false;
  for (;;) {
    const ssize_t result = call();
    if (result >= 0) return result;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (poll_said_ready) pause_a_little();
      poll_said_ready = wait_for(fd, events);
    } else if (errno != EINTR) {
      return -1;
    }
  }
}

ssize_t read_some(int fd, char* into, std::size_t size) {
  return when_ready(fd, POLLIN, [&] { return read(fd, into, size); });
}

std::size_t count_of(ssize_t got) { return got > 0 ? static_cast<std::size_t>(got) : 0; }

// Exactly `size` bytes, or false when the input ends or fails first.
bool read_exactly(int fd, char* into, std::size_t size) {
  while (size > 0) {
    const std::size_t got = count_of(read_some(fd, into, size));
    if (got == 0) return false;
    into += got;
    size -= got;
  }
  return true;
}

way way_of_socket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return way::one_at_a_time;
  if (type == SOCK_STREAM) return way::look_into_socket;
  // Part of a message taken would lose the rest of it: a message is only ever read whole.
  if (type == SOCK_DGRAM || type == SOCK_SEQPACKET) return way::look_into_messages;
  return way::one_at_a_time;
}

way way_of(int fd) {
  struct stat about;
  if (fstat(fd, &about) != 0) return way::one_at_a_time;
  if (S_ISREG(about.st_mode) && lseek(fd, 0, SEEK_CUR) >= 0) return way::read_and_give_back;
  if (S_ISFIFO(about.st_mode))
    return STEPHENSEN_LINUX_IO ? way::look_into_pipe : way::one_at_a_time;
  if (S_ISSOCK(about.st_mode)) return way_of_socket(fd);
  // A canonical terminal hands out a line per read; a raw one everything typed ahead, of
  // which only what the number uses may go.
  termios mode;
  if (isatty(fd) && tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ICANON) != 0) {
    return way::read_line;
  }
  return way::one_at_a_time;
}

// The slow way that works on anything: from now on a byte per read, this one included.
std::size_t read_one_from_now_on(source& s, char* into) {
  s.how = way::one_at_a_time;
  return count_of(read_some(s.fd, into, 1));
}

// A file opened with O_DIRECT refuses a buffer that is not aligned (EINVAL). Direct I/O is
// only the opener's wish about caching: it is switched off for our reads and back on at close.
bool drop_direct_io(source& s) {
#if defined(O_DIRECT)
  const int flags = fcntl(s.fd, F_GETFL);
  if (flags < 0 || (flags & O_DIRECT) == 0 || s.direct_flags >= 0) return false;
  if (fcntl(s.fd, F_SETFL, flags & ~O_DIRECT) != 0) return false;
  s.direct_flags = flags;
  return true;
#else
  static_cast<void>(s);
  return false;
#endif
}

std::size_t read_file(source& s, char* into, std::size_t size) {
  ssize_t got = read_some(s.fd, into, size);
  if (got < 0 && errno == EINVAL && drop_direct_io(s)) got = read_some(s.fd, into, size);
  return count_of(got);
}

void close_copy(source& s) {
  for (int& fd : s.copy) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// tee(2) copies what a pipe holds into our own pipe without taking it from the input. Where
// it cannot (a filter forbids it, no descriptor left for our pipe) the pipe is read a byte at
// a time instead.
std::size_t look_into_pipe(source& s, char* into, std::size_t size) {
#if STEPHENSEN_LINUX_IO
  if (s.copy[0] < 0 && pipe2(s.copy, O_CLOEXEC) != 0) s.copy[0] = s.copy[1] = -1;
  if (s.copy[0] >= 0) {
    const ssize_t copied = when_ready(s.fd, POLLIN, [&] { return tee(s.fd, s.copy[1], size, 0); });
    if (copied == 0) return 0;  // empty, and no writer left: the end
    // Our pipe was empty and holds all of it: reading it back never waits.
    if (copied > 0) {
      const std::size_t count = static_cast<std::size_t>(copied);
      return read_exactly(s.copy[0], into, count) ? count : 0;
    }
  }
  close_copy(s);
#else
  static_cast<void>(size);
#endif
  return read_one_from_now_on(s, into);
}

// A peek that is refused (a filter that forbids recvfrom) falls back to the byte-at-a-time read.
std::size_t look_into_socket(source& s, char* into, std::size_t size) {
  const ssize_t got = when_ready(s.fd, POLLIN, [&] { return recv(s.fd, into, size, MSG_PEEK); });
  return got >= 0 ? static_cast<std::size_t>(got) : read_one_from_now_on(s, into);
}

// The next message, whole, looked at into `s.message` and left in the socket; false when it
// cannot be looked at. A look that finds it cut short (MSG_TRUNC) looks again with twice the
// room.
bool look_at_message(source& s, std::size_t size) {
  for (std::size_t room = std::max(size, s.message.capacity());; room *= 2) {
    s.message.resize(room);
    iovec part{s.message.data(), room};
    msghdr about{};
    about.msg_iov = &part;
    about.msg_iovlen = 1;
    const ssize_t got = when_ready(s.fd, POLLIN, [&] { return recvmsg(s.fd, &about, MSG_PEEK); });
    if (got < 0) return false;
    if ((about.msg_flags & MSG_TRUNC) == 0) {
      s.message.resize(static_cast<std::size_t>(got));
      s.handed = 0;
      s.message_taken = false;
      return true;
    }
  }
}

// The next message received into `s.message` by a plain read, which takes one message whole
// and what of it fits in `room`; false when it cannot be read.
bool receive_message(source& s, std::size_t room) {
  s.message.resize(room);
  const ssize_t got = read_some(s.fd, s.message.data(), room);
  if (got < 0) return false;
  s.message.resize(static_cast<std::size_t>(got));
  s.handed = 0;
  s.message_taken = true;
  return true;
}

// Room for any message the socket may queue for us (SO_RCVBUF), at least `size`; 0 where the
// socket will not say.
std::size_t receive_room(int fd, std::size_t size) {
  int queue = 0;
  socklen_t length = sizeof queue;
  if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queue, &length) != 0) return 0;
  return std::max(size, static_cast<std::size_t>(queue));
}

// A message is looked at whole and handed out a look at a time, so that a field is never cut
// where a read would cut a message. It stays in the socket until something of it is taken. An
// empty message ends the input, as the peer's closing a seqpacket socket does.
std::size_t look_into_messages(source& s, char* into, std::size_t size) {
  if (s.handed == s.message.size() && !look_at_message(s, size)) {
    // Where the look is refused (a filter that forbids recvmsg), each message is read whole as
    // it comes.
    const std::size_t room = receive_room(s.fd, size);
    if (room == 0 || !receive_message(s, room)) {
      s.message.clear();
      s.handed = 0;
      return 0;
    }
  }
  const std::size_t count = std::min(size, s.message.size() - s.handed);
  std::memcpy(into, s.message.data() + s.handed, count);
  s.handed += count;
  return count;
}

// The message looked at is taken whole, as soon as any of it is used.
bool take_message(source& s) {
  if (s.message_taken) return true;
  s.message_taken = true;
  ssize_t got;
  do {
    got = recv(s.fd, s.message.data(), s.message.size(), MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(s.message.size());
}
}  // namespace

handle standard_input() { return STDIN_FILENO; }

source* open(handle input) {
  const int fd = static_cast<int>(input);
  return new source(fd, way_of(fd));
}

std::size_t look(source& s, char* into, std::size_t size) {
  switch (s.how) {
    case way::read_and_give_back:
      return read_file(s, into, size);
    case way::look_into_pipe:
      return look_into_pipe(s, into, size);
    case way::look_into_socket:
      return look_into_socket(s, into, size);
    case way::look_into_messages:
      return look_into_messages(s, into, size);
    case way::read_line:
      return count_of(read_some(s.fd, into, size));
    case way::one_at_a_time:
      break;
  }
  return count_of(read_some(s.fd, into, 1));
}

bool take(source& s, char* looked, std::size_t count) {
  switch (s.how) {
    case way::look_into_pipe:
    case way::look_into_socket:
      // Taken now from the input itself: the same bytes, read over themselves.
      return read_exactly(s.fd, looked, count);
    case way::look_into_messages:
      return take_message(s);
    default:
      return true;  // read already
  }
}

void close(source* s, std::size_t untaken) {
  if (s->how == way::read_and_give_back && untaken > 0) {
    lseek(s->fd, -static_cast<off_t>(untaken), SEEK_CUR);
  }
  if (s->direct_flags >= 0) fcntl(s->fd, F_SETFL, s->direct_flags);
  close_copy(*s);
  delete s;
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
