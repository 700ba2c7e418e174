// The console on POSIX systems: file descriptors, and poll to decide when to try again.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#if STEPHENSEN_LINUX_IO
#include <sys/mman.h>
#endif
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "platform/console_system.h"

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

// Waits until `fd` may be ready for `events`, or has hung up: true when poll said so. That is
// no promise that the next try answers, only that trying again at once is worth it. Where poll
// tells nothing (interrupted, refused by RLIMIT_NOFILE or a filter, POLLNVAL for a descriptor it
// cannot poll) it pauses instead. With a limit, poll waits no longer than that, and a poll that ran
// out pauses no more.
bool wait_for(int fd, short events, int poll_limit_ms = -1) {
  pollfd ready{fd, events, 0};
  const int answer = poll(&ready, 1, poll_limit_ms);
  if (answer > 0 && (ready.revents & (events | POLLHUP | POLLERR)) != 0) return true;
  if (answer != 0 || poll_limit_ms < 0) pause_a_little();
  return false;
}

// The one rule for every wait here: the call itself is tried first, and again each time
// wait_for lets it, until it gives a result or fails for good (-1, errno set). "Not yet" is
// EAGAIN: no data or no room on a descriptor left non-blocking, or a call's own way of saying
// so. A call that stays not ready after poll said it was ready is tried again only after a
// pause; an interrupted call at once the first time, after a pause while it keeps being
// interrupted. However the system answers, a long wait never spins.
template <class Call>
ssize_t when_ready(int fd, short events, Call call, int poll_limit_ms = -1) {
  bool poll_said_ready = false, interrupted = false;
  for (;;) {
    const ssize_t result = call();
    if (result >= 0) return result;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (poll_said_ready) pause_a_little();
      poll_said_ready = wait_for(fd, events, poll_limit_ms);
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

ssize_t not_yet() {
  errno = EAGAIN;
  return -1;
}

// A call that never waits, tried again while it is interrupted, but a few times only: one that
// keeps being interrupted (a filter's answer) fails instead of spinning.
template <class Call>
ssize_t uninterrupted(Call call) {
  ssize_t result = call();
  for (int tries = 1; result < 0 && errno == EINTR && tries < 3; ++tries) result = call();
  return result;
}

// Whether poll says `fd` has something to read, or has hung up, now: false only when it says
// nothing is there. Where poll cannot tell (refused, interrupted), true: the call is tried.
bool may_read_now(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) != 0;
}

// How many bytes FIONREAD says are queued (on Linux, a datagram socket's next message); -1
// where it does not say.
int queued_in(int fd) {
  int queued = 0;
  return ioctl(fd, FIONREAD, &queued) == 0 && queued >= 0 ? queued : -1;
}

// A read that never waits, for takes: up to `size` of the bytes that are there now, -1 with
// EAGAIN where none are. Bounded by what FIONREAD says is queued; where it does not say, poll
// does; where neither can, the plain read, which could wait only if another reader took what
// we looked at.
ssize_t read_without_waiting(int fd, char* into, std::size_t size) {
  const int queued = queued_in(fd);
  if (queued == 0 || (queued < 0 && !may_read_now(fd))) return not_yet();
  return read(fd, into, queued > 0 ? std::min(size, static_cast<std::size_t>(queued)) : size);
}

// Takes `count` bytes by `call` (one that never waits: -1 with EAGAIN when nothing is there)
// into `room`, a piece at a time, and checks each piece against `looked`; false at the first
// byte that differs or is gone, and at the end of the input.
template <class Call>
bool take_checked(take_room& room, const char* looked, std::size_t count, Call call) {
  // Room for a whole look, so that a take of what one look showed is one call and one check.
  room.taken.resize(std::min(count, console_input::look_size));
  while (count > 0) {
    const ssize_t got =
        uninterrupted([&] { return call(room.taken.data(), std::min(count, room.taken.size())); });
    if (got <= 0 || std::memcmp(room.taken.data(), looked, static_cast<std::size_t>(got)) != 0) {
      return false;
    }
    looked += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

// The next message whole, read into `message`: with room for what FIONREAD says is queued (on
// Linux the next datagram's length, or all a seqpacket socket or packet pipe holds), at least
// `size`. Nothing queued while poll says something is there: an empty message, read as one.
// Where neither can tell, the read is tried with `size`, and a longer message that comes
// meanwhile is cut there.
ssize_t read_next_message(int fd, held_message& message, std::size_t size) {
  const ssize_t got = when_ready(fd, POLLIN, [&] {
    const int queued = queued_in(fd);
    if (queued == 0 && !may_read_now(fd)) return not_yet();
    const std::size_t room = std::max(size, count_of(queued));
    return read(fd, message.room(room), room);
  });
  message.hold(count_of(got));
  return got;
}
}  // namespace

look_answer byte_at_a_time::look(char* into, std::size_t) {
  return count_of(read_some(input, into, 1));
}

look_answer file_read_ahead::look(char* into, std::size_t size) {
  ssize_t got = read_some(input, into, size);
#if defined(O_DIRECT)
  // A file opened with O_DIRECT refuses a buffer that is not aligned (EINVAL). Direct I/O is
  // only the opener's wish about caching: it is switched off for our reads and back on at the
  // end.
  if (got < 0 && errno == EINVAL && direct_flags < 0) {
    const int flags = fcntl(input, F_GETFL);
    if (flags >= 0 && (flags & O_DIRECT) != 0 && fcntl(input, F_SETFL, flags & ~O_DIRECT) == 0) {
      direct_flags = flags;
      got = read_some(input, into, size);
    }
  }
#endif
  return count_of(got);
}

void file_read_ahead::give_back(std::size_t untaken) {
  if (untaken > 0) lseek(input, -static_cast<off_t>(untaken), SEEK_CUR);
  if (direct_flags >= 0) fcntl(input, F_SETFL, direct_flags);
}

#if STEPHENSEN_LINUX_IO
pipe_look::pipe_look(pipe_look&& other) noexcept
    : way_on<int>{other.input}, splice_refused_(other.splice_refused_) {
  std::swap(copy_, other.copy_);
}

pipe_look& pipe_look::operator=(pipe_look&& other) noexcept {
  input = other.input;
  splice_refused_ = other.splice_refused_;
  std::swap(copy_, other.copy_);
  return *this;
}

pipe_look::~pipe_look() {
  for (const int fd : copy_) {
    if (fd >= 0) ::close(fd);
  }
}

// Where tee fails at all (a filter refuses it, no descriptor is left for our pipe, an input it
// does not serve) the pipe cannot be looked into, and is read without a look.
look_answer pipe_look::look(char* into, std::size_t size) {
  if (copy_[0] < 0 && pipe2(copy_, O_CLOEXEC) != 0) return std::nullopt;
  const ssize_t copied = when_ready(input, POLLIN, [&] { return tee(input, copy_[1], size, 0); });
  if (copied < 0) return std::nullopt;
  // Our pipe was empty and holds all of it, so reading it back never waits. 0: empty, and no
  // writer left: the end.
  const std::size_t count = static_cast<std::size_t>(copied);
  for (std::size_t read_back = 0; read_back < count;) {
    const std::size_t got = count_of(read_some(copy_[0], into + read_back, count - read_back));
    if (got == 0) return std::size_t{0};
    read_back += got;
  }
  return count;
}

bool pipe_look::take(const char* looked, std::size_t count) {
  return take_checked(room_, looked, count,
                      [&](char* into, std::size_t size) { return take_some(into, size); });
}

// Up to `size` bytes taken from the input into `into`, never waiting: an input emptied by
// another reader answers EAGAIN (0 once no writer is left).
ssize_t pipe_look::take_some(char* into, std::size_t size) {
  if (!splice_refused_) {
    const ssize_t moved = splice(input, nullptr, copy_[1], nullptr, size, SPLICE_F_NONBLOCK);
    if (moved > 0) {
      // Our pipe was empty and holds just these: reading them back never waits.
      return read(copy_[0], into, static_cast<std::size_t>(moved)) == moved ? moved : -1;
    }
    if (moved == 0 || !refused(errno)) return moved;
    splice_refused_ = true;  // a filter that allows tee but not splice: read
  }
  return read_without_waiting(input, into, size);
}

pipe_by_splice::pipe_by_splice(pipe_by_splice&& other) noexcept
    : way_on<int>{other.input}, file_(std::exchange(other.file_, -1)) {}

pipe_by_splice& pipe_by_splice::operator=(pipe_by_splice&& other) noexcept {
  input = other.input;
  std::swap(file_, other.file_);
  return *this;
}

pipe_by_splice::~pipe_by_splice() {
  if (file_ >= 0) ::close(file_);
}

look_answer pipe_by_splice::look(char* into, std::size_t) {
  if (file_ < 0 && (file_ = memfd_create("stephensen-input", MFD_CLOEXEC)) < 0) return std::nullopt;
  // Always at the file's start: the file never grows past one byte.
  loff_t at = 0;
  const ssize_t moved = when_ready(input, POLLIN, [&] {
    at = 0;
    return splice(input, nullptr, file_, &at, 1, 0);
  });
  if (moved < 0 && refused(errno)) return std::nullopt;
  if (moved <= 0) return std::size_t{0};
  return count_of(pread(file_, into, 1, 0));
}
#endif

look_answer socket_look::look(char* into, std::size_t size) {
  const ssize_t got = when_ready(input, POLLIN, [&] { return recv(input, into, size, MSG_PEEK); });
  if (got < 0 && refused(errno)) return std::nullopt;
  return count_of(got);
}

bool socket_look::take(const char* looked, std::size_t count) {
  return take_checked(room, looked, count, [this](char* into, std::size_t size) {
    return recv(input, into, size, MSG_DONTWAIT);
  });
}

namespace {
// The next message, whole, into `message`, left in the socket: its length, or -1 with errno
// set. A look that finds it cut short (MSG_TRUNC) looks again with room for all of it: its
// real length where the system reports it, twice the room where it does not.
ssize_t look_at_next_message(int fd, held_message& message, std::size_t size) {
  for (std::size_t room = size;;) {
    iovec part{message.room(room), room};
    msghdr about{};
    about.msg_iov = &part;
    about.msg_iovlen = 1;
    const ssize_t got =
        when_ready(fd, POLLIN, [&] { return recvmsg(fd, &about, MSG_PEEK | MSG_TRUNC); });
    if (got < 0) return -1;
    if ((about.msg_flags & MSG_TRUNC) == 0) {
      message.hold(static_cast<std::size_t>(got));
      return got;
    }
    // Cut short: `got` is the real length where the system reports it (Linux), else room.
    room = static_cast<std::size_t>(got) > room ? static_cast<std::size_t>(got) : room * 2;
  }
}

// Looks at (MSG_PEEK) or receives the next message, never waiting, into room of its own, never
// over `ours`; true when it is `ours`. One byte more than ours, so that a longer message never
// matches, also where MSG_TRUNC does not report the real length.
bool next_message_is(const std::vector<char>& ours, int fd, int peek) {
  std::vector<char> taken(ours.size() + 1);
  ssize_t got = uninterrupted(
      [&] { return recv(fd, taken.data(), taken.size(), peek | MSG_DONTWAIT | MSG_TRUNC); });
  // A filter that forbids recvfrom: the message is taken (whole) by a read all the same.
  if (got < 0 && refused(errno)) {
    if (peek != 0) return true;
    got = read_without_waiting(fd, taken.data(), taken.size());
  }
  return got == static_cast<ssize_t>(ours.size()) &&
         std::equal(ours.begin(), ours.end(), taken.begin());
}

// The head of the queue is looked at once more first, so that a message that is not the one
// looked at (another reader took ours) stays for its reader.
bool receive_if_ours(const std::vector<char>& ours, int fd) {
  return next_message_is(ours, fd, MSG_PEEK) && next_message_is(ours, fd, 0);
}
}  // namespace

look_answer message_look::look(char* into, std::size_t size) {
  if (message.all_handed_out()) {
    const ssize_t got = look_at_next_message(input, message, size);
    if (got < 0) return refused(errno) ? std::nullopt : look_answer{0};
    received = false;
    // An empty message ends the input, and was used so: it goes.
    if (got == 0) {
      receive_if_ours(message.bytes(), input);
      return std::size_t{0};
    }
  }
  return message.hand_out(into, size);
}

// The message looked at goes whole as soon as any of it is used; later takes from it are of
// bytes received already.
bool message_look::take(const char*, std::size_t) {
  if (received) return true;
  received = true;
  return receive_if_ours(message.bytes(), input);
}

look_answer message_by_read::look(char* into, std::size_t size) {
  if (message.all_handed_out()) {
    if (ended) return std::size_t{0};
    ended = read_next_message(input, message, size) <= 0;  // empty, the end, or an error
  }
  return message.hand_out(into, size);
}

look_answer terminal_line::look(char* into, std::size_t size) {
  if (ended) return std::size_t{0};
  const std::size_t got = count_of(read_some(input, into, size));
  ended =
      got == 0 || std::find(line_ends.begin(), line_ends.end(), into[got - 1]) == line_ends.end();
  return got;
}

namespace {
bool hung_up(int terminal) {
  termios mode;
  pollfd ready{terminal, POLLIN, 0};
  return tcgetattr(terminal, &mode) != 0 ||
         (poll(&ready, 1, 0) > 0 && (ready.revents & (POLLIN | POLLHUP)) == POLLHUP);
}
}  // namespace

look_answer terminal_keys::look(char* into, std::size_t) {
  const ssize_t got = when_ready(
      input, POLLIN,
      [&] {
        const ssize_t read_now = read(input, into, 1);
        // Nothing typed yet (VMIN 0), unless the terminal has hung up: then it no longer
        // answers as a terminal (Linux), or poll says so, and its input has ended.
        return read_now == 0 && !hung_up(input) ? not_yet() : read_now;
      },
      poll_limit_ms);
  return count_of(got);
}

namespace {
int socket_type(int fd) {
  int type = -1;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 ? type : -1;
}

bool is_message_socket(int fd) {
  const int type = socket_type(fd);
  return type == SOCK_DGRAM || type == SOCK_SEQPACKET;
}

terminal_line line_way(int fd, const termios& mode) {
  terminal_line way{{fd}, {'\n'}};
  // A line also ends at the additional end-of-line characters, where they are set.
  for (const int which : {VEOL, VEOL2}) {
    const cc_t c = mode.c_cc[which];
    if (c != 0 && c != static_cast<cc_t>(_POSIX_VDISABLE))
      way.line_ends.push_back(static_cast<char>(c));
  }
  return way;
}

terminal_keys keys_way(int fd, const termios& mode) {
  // Such a terminal polls ready only once VMIN bytes are there; a blocking read of one byte
  // never asks poll, a non-blocking one must.
  const bool poll_waits_for_more = mode.c_cc[VMIN] > 1 && mode.c_cc[VTIME] == 0;
  return terminal_keys{{fd}, poll_waits_for_more ? 10 : -1};
}
}  // namespace

way_of_reading way_of(handle input) {
  const int fd = static_cast<int>(input);
  struct stat about;
  if (fstat(fd, &about) != 0) return byte_at_a_time{{fd}};
  if (S_ISREG(about.st_mode) && lseek(fd, 0, SEEK_CUR) >= 0) return file_read_ahead{{fd}};
#if STEPHENSEN_LINUX_IO
  if (S_ISFIFO(about.st_mode)) return pipe_look{fd};
#endif
  if (S_ISSOCK(about.st_mode) && socket_type(fd) == SOCK_STREAM) return socket_look{{fd}, {}};
  if (S_ISSOCK(about.st_mode) && is_message_socket(fd)) return message_look{{fd}, {}};
  termios mode;
  if (isatty(fd) && tcgetattr(fd, &mode) == 0) {
    if ((mode.c_lflag & ICANON) != 0) return line_way(fd, mode);
    return keys_way(fd, mode);
  }
  return byte_at_a_time{{fd}};
}

way_of_reading way_without_a_look(handle input, const way_of_reading& cannot) {
  const int fd = static_cast<int>(input);
#if STEPHENSEN_LINUX_IO
  if (std::holds_alternative<pipe_look>(cannot)) return pipe_by_splice{fd};
#endif
  // A message goes whole with any read of it: read whole, never a byte of it.
  if (std::holds_alternative<message_look>(cannot)) return message_by_read{{fd}, {}};
  return byte_at_a_time{{fd}};
}

handle standard_input() { return STDIN_FILENO; }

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
