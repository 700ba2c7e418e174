// The console on POSIX systems: file descriptors and poll, and on Linux tee(2) and splice(2)
// (built with STEPHENSEN_LINUX_IO; without it, exactly as another POSIX system reads).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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
#include <variant>
#include <vector>

#include "platform/console_system.h"
#include "platform/console_ways.h"

#if !defined(STEPHENSEN_LINUX_IO)
#error "STEPHENSEN_LINUX_IO must be 1 (Linux's own calls) or 0 (POSIX calls only)"
#endif

namespace console_system {
namespace {
// How long to sleep where the system offers no way to wait that works.
void pause_a_little() {
  const timespec pause{0, 10'000'000};
  nanosleep(&pause, nullptr);
}

// A call the system (a sandbox's filter, an old kernel) will not make for us at all, as
// against one that failed on this input.
bool refused(int error) { return error == EPERM || error == EACCES || error == ENOSYS; }

// Waits until `fd` is ready for `events`; true when poll said so. Whatever else poll answers
// (interrupted, refused by RLIMIT_NOFILE or a filter, POLLNVAL for a descriptor the system
// cannot poll, a hang-up) it sleeps a little, so that the caller's next try comes later and a
// long wait never spins, however often the answer comes.
bool wait_for(int fd, short events) {
  pollfd ready{fd, events, 0};
  if (poll(&ready, 1, -1) > 0 && (ready.revents & events) != 0) return true;
  pause_a_little();
  return false;
}

// Runs a read or write `call` on `fd` until it gives a result, or fails for good (-1, errno
// set). No data yet, or no room yet, on a descriptor left non-blocking by whoever started us
// is not the end: it waits for `events` and tries again. An interrupted call is tried again at
// once the first time, and after a pause while it keeps being interrupted; a call that stays
// not ready after poll said it was ready is tried again only after a pause.
template <class Call>
ssize_t when_ready(int fd, short events, Call call) {
  bool poll_said_ready = false, interrupted = false;
  for (;;) {
    const ssize_t result = call();
    if (result >= 0) return result;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (poll_said_ready) pause_a_little();
      poll_said_ready = wait_for(fd, events);
    } else if (errno == EINTR) {
      if (interrupted) pause_a_little();
      interrupted = true;
    } else {
      return -1;
    }
  }
}

ssize_t read_some(int fd, char* into, std::size_t size) {
  return when_ready(fd, POLLIN, [&] { return read(fd, into, size); });
}

std::size_t count_of(ssize_t got) { return got > 0 ? static_cast<std::size_t>(got) : 0; }

// True when `fd` has something to read now: poll, not waiting.
bool readable_now(int fd) {
  pollfd ready{fd, POLLIN, 0};
  int answer;
  do answer = poll(&ready, 1, 0);
  while (answer < 0 && errno == EINTR);
  return answer > 0 && (ready.revents & POLLIN) != 0;
}

// Takes `count` bytes by `call` (one that never waits: -1 with EAGAIN when nothing is there),
// a piece at a time, and checks each piece against `looked`; false at the first byte that
// differs or is gone.
template <class Call>
bool take_checked(const char* looked, std::size_t count, Call call) {
  // Room for a whole look, so that a take of what one look showed is one call and one check.
  char taken[console_input::look_size];
  while (count > 0) {
    ssize_t got;
    do got = call(taken, std::min(count, sizeof taken));
    while (got < 0 && errno == EINTR);
    if (got <= 0 || std::memcmp(taken, looked, static_cast<std::size_t>(got)) != 0) return false;
    looked += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

// A read of what poll says is there now; -1 with EAGAIN where nothing is: never waits (unless
// another reader takes the bytes between the two calls).
ssize_t read_now(int fd, char* into, std::size_t size) {
  if (!readable_now(fd)) {
    errno = EAGAIN;
    return -1;
  }
  return read(fd, into, size);
}

// The ways of reading an input here, each with the steps console_ways.h lists.
using console_ways::cannot_look;
using console_ways::look_answer;

// Anything: a byte per read, so the byte after the number goes with it. Slow, but it works on
// every input and gives up the least that a plain read can.
struct byte_at_a_time {
  using fallback = byte_at_a_time;
  look_answer look(int fd, char* into, std::size_t) { return count_of(read_some(fd, into, 1)); }
  bool take(int, const char*, std::size_t) { return true; }  // read already
  void give_back(int, std::size_t) {}
};

// A regular file: read ahead, then set the offset back over what was not taken.
struct file_read_ahead {
  using fallback = byte_at_a_time;
  int direct_flags = -1;  // opened with O_DIRECT: the file's flags, put back at the end

  look_answer look(int fd, char* into, std::size_t size) {
    ssize_t got = read_some(fd, into, size);
    if (got < 0 && errno == EINVAL && drop_direct_io(fd)) got = read_some(fd, into, size);
    return count_of(got);
  }
  bool take(int, const char*, std::size_t) { return true; }  // read already
  void give_back(int fd, std::size_t untaken) {
    if (untaken > 0) lseek(fd, -static_cast<off_t>(untaken), SEEK_CUR);
    if (direct_flags >= 0) fcntl(fd, F_SETFL, direct_flags);
  }

  // A file opened with O_DIRECT refuses a buffer that is not aligned (EINVAL). Direct I/O is
  // only the opener's wish about caching: it is switched off for our reads and back on at
  // the end.
  bool drop_direct_io(int fd) {
#if defined(O_DIRECT)
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_DIRECT) == 0 || direct_flags >= 0) return false;
    if (fcntl(fd, F_SETFL, flags & ~O_DIRECT) != 0) return false;
    direct_flags = flags;
    return true;
#else
    static_cast<void>(fd);
    return false;
#endif
  }
};

#if STEPHENSEN_LINUX_IO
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

// A pipe on Linux. tee(2) copies what it holds into a pipe of our own without taking it from
// the input; a take moves exactly the used bytes with splice(2) into our pipe and reads them
// back to check them. Unlike a read, splice takes part of a write from a pipe in packet mode
// (O_DIRECT) and leaves the rest of it in place. Where tee cannot be had (a filter forbids it,
// no descriptor left for our pipe) the pipe is read a byte at a time instead.
class pipe_look {
 public:
  using fallback = byte_at_a_time;
  pipe_look() = default;
  pipe_look(pipe_look&& other) noexcept { std::swap(copy_, other.copy_); }
  pipe_look& operator=(pipe_look&& other) noexcept {
    std::swap(copy_, other.copy_);
    return *this;
  }
  ~pipe_look() {
    for (const int fd : copy_) {
      if (fd >= 0) ::close(fd);
    }
  }

  look_answer look(int fd, char* into, std::size_t size) {
    if (copy_[0] < 0 && pipe2(copy_, O_CLOEXEC) != 0) return cannot_look{};
    const ssize_t copied = when_ready(fd, POLLIN, [&] { return tee(fd, copy_[1], size, 0); });
    if (copied < 0) return cannot_look{};
    // Our pipe was empty and holds all of it: reading it back never waits. 0: empty, and no
    // writer left: the end.
    const std::size_t count = static_cast<std::size_t>(copied);
    return read_exactly(copy_[0], into, count) ? count : 0;
  }

  bool take(int fd, const char* looked, std::size_t count) {
    return take_checked(looked, count,
                        [&](char* into, std::size_t size) { return take_some(fd, into, size); });
  }
  void give_back(int, std::size_t) {}  // nothing was taken that was not used

 private:
  // Up to `size` bytes taken from the input into `into`, never waiting: an input emptied by
  // another reader answers EAGAIN (0 once no writer is left).
  ssize_t take_some(int fd, char* into, std::size_t size) {
    if (!splice_refused_) {
      const ssize_t moved = splice(fd, nullptr, copy_[1], nullptr, size, SPLICE_F_NONBLOCK);
      if (moved > 0) {
        // Our pipe was empty and holds just these: reading them back never waits.
        const std::size_t count = static_cast<std::size_t>(moved);
        if (read_exactly(copy_[0], into, count)) return moved;
        errno = EIO;
        return -1;
      }
      if (moved == 0 || !refused(errno)) return moved;
      splice_refused_ = true;  // a filter that allows tee but not splice: read
    }
    return read_now(fd, into, size);
  }
  int copy_[2] = {-1, -1};
  bool splice_refused_ = false;
};
#endif

// A stream socket: looked at with recv(MSG_PEEK), then the used bytes taken and checked.
struct socket_look {
  using fallback = byte_at_a_time;
  look_answer look(int fd, char* into, std::size_t size) {
    const ssize_t got = when_ready(fd, POLLIN, [&] { return recv(fd, into, size, MSG_PEEK); });
    if (got < 0 && refused(errno)) return cannot_look{};
    return count_of(got);
  }
  bool take(int fd, const char* looked, std::size_t count) {
    return take_checked(looked, count, [fd](char* into, std::size_t size) {
      return recv(fd, into, size, MSG_DONTWAIT);
    });
  }
  void give_back(int, std::size_t) {}
};

// Room for the next message of a socket that we cannot look into: what FIONREAD says is
// queued (on Linux the next datagram's length, or all a seqpacket socket holds), at least
// `size`; waits for the message first.
std::size_t room_for_next_message(int fd, std::size_t size) {
  while (!readable_now(fd)) wait_for(fd, POLLIN);
  int queued = 0;
  if (ioctl(fd, FIONREAD, &queued) != 0 || queued < 0) queued = 0;
  return std::max(size, static_cast<std::size_t>(queued));
}

// A datagram or seqpacket socket whose look is refused: each message is read whole, with
// read(), as it comes, so a message of which nothing is used goes all the same.
class message_by_read {
 public:
  using fallback = byte_at_a_time;
  look_answer look(int fd, char* into, std::size_t size) {
    if (handed_out_ == message_.size()) {
      if (ended_) return std::size_t{0};
      message_.resize(room_for_next_message(fd, size));
      const ssize_t got = read_some(fd, message_.data(), message_.size());
      message_.resize(count_of(got));
      handed_out_ = 0;
      ended_ = message_.empty();  // an empty message, or a read that failed
    }
    const std::size_t count = std::min(size, message_.size() - handed_out_);
    std::memcpy(into, message_.data() + handed_out_, count);
    handed_out_ += count;
    return count;
  }
  bool take(int, const char*, std::size_t) { return true; }  // read already
  void give_back(int, std::size_t) {}

 private:
  std::vector<char> message_;
  std::size_t handed_out_ = 0;  // how much of `message_` the looks have handed out
  bool ended_ = false;
};

// A datagram or seqpacket socket. Part of a message taken would lose the rest of it, so a
// message is looked at whole (recvmsg with MSG_PEEK) and handed out a look at a time, so that
// a field is never cut where a read would cut a message. It stays in the socket until
// something of it is taken, and then is received whole, once, and checked against the copy
// looked at. An empty message ends the input, as the peer's closing a seqpacket socket does.
// A message is held twice while it is taken: memory grows with the longest message.
class message_look {
 public:
  using fallback = message_by_read;
  look_answer look(int fd, char* into, std::size_t size) {
    if (handed_out_ == message_.size()) {
      const ssize_t got = look_at_next_message(fd, size);
      if (got < 0) return refused(errno) ? look_answer{cannot_look{}} : look_answer{std::size_t{0}};
      handed_out_ = 0;
      received_ = false;
    }
    const std::size_t count = std::min(size, message_.size() - handed_out_);
    std::memcpy(into, message_.data() + handed_out_, count);
    handed_out_ += count;
    return count;
  }

  // The message looked at goes whole as soon as any of it is used; later takes from it are
  // of bytes received already. The head of the queue is looked at once more first, so that a
  // message that is not the one looked at (another reader took ours) stays for its reader.
  bool take(int fd, const char*, std::size_t) {
    if (received_) return true;
    received_ = true;
    return next_message_is_ours(fd, MSG_PEEK) && next_message_is_ours(fd, 0);
  }
  void give_back(int, std::size_t) {}

 private:
  // Looks at (MSG_PEEK) or receives the next message, never waiting, into room of its own,
  // never over the copy looked at; true when it is that copy. One byte more than the copy, so
  // that a longer message never matches, also where MSG_TRUNC does not report the real length.
  bool next_message_is_ours(int fd, int peek) {
    std::vector<char> taken(message_.size() + 1);
    ssize_t got;
    do got = recv(fd, taken.data(), taken.size(), peek | MSG_DONTWAIT | MSG_TRUNC);
    while (got < 0 && errno == EINTR);
    // A filter that forbids recvfrom: the message is taken (whole) by a read all the same.
    if (got < 0 && refused(errno)) {
      if (peek != 0) return true;
      got = read_now(fd, taken.data(), taken.size());
    }
    return got == static_cast<ssize_t>(message_.size()) &&
           std::equal(message_.begin(), message_.end(), taken.begin());
  }

  // The next message, whole, into `message_`, left in the socket: its length, or -1 with errno
  // set. A look that finds it cut short (MSG_TRUNC) looks again with room for all of it: its
  // real length where the system reports it, twice the room where it does not.
  ssize_t look_at_next_message(int fd, std::size_t size) {
    for (std::size_t room = size;;) {
      message_.resize(room);
      iovec part{message_.data(), room};
      msghdr about{};
      about.msg_iov = &part;
      about.msg_iovlen = 1;
      const ssize_t got =
          when_ready(fd, POLLIN, [&] { return recvmsg(fd, &about, MSG_PEEK | MSG_TRUNC); });
      if (got < 0) return -1;
      if ((about.msg_flags & MSG_TRUNC) == 0) {
        message_.resize(static_cast<std::size_t>(got));
        return got;
      }
      // Cut short: `got` is the real length where the system reports it (Linux), else room.
      room = static_cast<std::size_t>(got) > room ? static_cast<std::size_t>(got) : room * 2;
    }
  }

  std::vector<char> message_;
  std::size_t handed_out_ = 0;  // how much of `message_` the looks have handed out
  bool received_ = false;       // `message_` has been received: it goes, used or not
};

// A terminal in canonical mode: a read hands out one line, which goes with the number read
// from it, so that the rest of a typed line never reaches the shell. A read that ends without
// a line end was ended by the end-of-file character (Ctrl-D): the input ends there, as the
// user asked, and the lines typed after it stay.
class terminal_line {
 public:
  using fallback = byte_at_a_time;
  explicit terminal_line(const termios& mode) {
    // A line also ends at the additional end-of-line characters, where they are set.
    for (const int which : {VEOL, VEOL2}) {
      const cc_t c = mode.c_cc[which];
      if (c != 0 && c != static_cast<cc_t>(_POSIX_VDISABLE))
        line_ends_.push_back(static_cast<char>(c));
    }
  }
  look_answer look(int fd, char* into, std::size_t size) {
    if (ended_) return std::size_t{0};
    const std::size_t got = count_of(read_some(fd, into, size));
    ended_ = got == 0 || !ends_a_line(into[got - 1]);
    return got;
  }
  bool take(int, const char*, std::size_t) { return true; }  // read already
  void give_back(int, std::size_t) {}

 private:
  bool ends_a_line(char c) const {
    return c == '\n' || std::find(line_ends_.begin(), line_ends_.end(), c) != line_ends_.end();
  }
  std::vector<char> line_ends_{};
  bool ended_ = false;
};

// A terminal without line input, as a full-screen program leaves it: everything typed ahead
// is there to read, so a byte per read. It is waited on before each read, since a terminal
// left with VMIN 0 answers a read with 0 bytes when nothing has been typed yet: its input ends
// at a hang-up, not at an empty read.
struct terminal_keys {
  using fallback = byte_at_a_time;
  look_answer look(int fd, char* into, std::size_t) {
    for (;;) {
      pollfd ready{fd, POLLIN, 0};
      const bool hung_up = poll(&ready, 1, -1) > 0 && (ready.revents & (POLLHUP | POLLERR)) != 0;
      const ssize_t got = read(fd, into, 1);
      if (got > 0) return std::size_t{1};
      if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return std::size_t{0};  // EIO: the terminal is gone
      }
      if (hung_up) return std::size_t{0};  // nothing left after a hang-up
      // Nothing yet (VMIN 0 answers at once; a poll refused or interrupted tells nothing):
      // the next read comes a little later, so that a long wait never spins.
      pause_a_little();
    }
  }
  bool take(int, const char*, std::size_t) { return true; }  // read already
  void give_back(int, std::size_t) {}
};

using way_of_reading =
    std::variant<byte_at_a_time, file_read_ahead,
#if STEPHENSEN_LINUX_IO
                 pipe_look,
#endif
                 socket_look, message_look, message_by_read, terminal_line, terminal_keys>;

way_of_reading way_of_socket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return byte_at_a_time{};
  if (type == SOCK_STREAM) return socket_look{};
  if (type == SOCK_DGRAM || type == SOCK_SEQPACKET) return message_look{};
  return byte_at_a_time{};
}

way_of_reading way_of(int fd) {
  struct stat about;
  if (fstat(fd, &about) != 0) return byte_at_a_time{};
  if (S_ISREG(about.st_mode) && lseek(fd, 0, SEEK_CUR) >= 0) return file_read_ahead{};
#if STEPHENSEN_LINUX_IO
  if (S_ISFIFO(about.st_mode)) return pipe_look{};
#endif
  if (S_ISSOCK(about.st_mode)) return way_of_socket(fd);
  termios mode;
  if (isatty(fd) && tcgetattr(fd, &mode) == 0) {
    if ((mode.c_lflag & ICANON) != 0) return terminal_line{mode};
    return terminal_keys{};
  }
  return byte_at_a_time{};
}
}  // namespace

struct source : console_ways::reading<int, way_of_reading> {};

handle standard_input() { return STDIN_FILENO; }

source* open_source(handle input) {
  const int fd = static_cast<int>(input);
  return new source{{fd, way_of(fd)}};
}

std::size_t look(source& s, char* into, std::size_t size) { return s.look(into, size); }

bool take(source& s, const char* looked, std::size_t count) { return s.take(looked, count); }

void close_source(source* s, std::size_t untaken) {
  s->give_back(untaken);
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

void ignore_failed_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace console_system
