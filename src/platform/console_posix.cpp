// The console on POSIX systems: file descriptors, and poll to decide when to try again
// (waits_posix.h).
#include "platform/console_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#if STEPHENSEN_LINUX_IO
#include <sys/mman.h>
#endif
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/waits_posix.h"

namespace console_system {
namespace {
// A call the system (a sandbox's filter, an old kernel) will not make for us at all, as
// against one that failed on this input.
bool refused(int error) { return error == EPERM || error == EACCES || error == ENOSYS; }

ssize_t read_some(int fd, char* into, std::size_t size) {
  return when_ready(fd, POLLIN, [&] { return read(fd, into, size); });
}

std::size_t count_of(ssize_t got) { return got > 0 ? static_cast<std::size_t>(got) : 0; }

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

// A read for takes: up to `size` of the bytes that are there now, -1 with EAGAIN where none
// are. Bounded by what FIONREAD says is queued; where it does not say, poll decides; where
// neither can tell, the plain read is tried, which waits only where another reader took what
// we looked at (then it waits for the writer's next bytes, or its end).
ssize_t read_without_waiting(int fd, char* into, std::size_t size) {
  const int queued = queued_in(fd);
  if (queued == 0 || (queued < 0 && !may_read_now(fd))) return not_yet();
  return read(fd, into, queued > 0 ? std::min(size, static_cast<std::size_t>(queued)) : size);
}

// A take's call, tried again while it is interrupted (a few times only).
template <class Call>
bool take_uninterrupted(take_room& room, const char* looked, std::size_t count, Call call) {
  return take_checked(room, looked, count, [&](char* into, std::size_t size) {
    return uninterrupted([&] { return call(into, size); });
  });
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

owned_descriptor::~owned_descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool owned_descriptor::own(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return fd_ >= 0;
}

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
namespace {
// All `count` bytes that our own pipe holds, read back: they are there, so no read waits. A read
// of a pipe stops where a write to a pipe in packet mode (O_DIRECT) ended, and tee and splice
// carry those ends into our pipe: a number written in pieces comes back in as many reads.
ssize_t read_back(int ours, char* into, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t more = uninterrupted([&] { return read(ours, into + got, count - got); });
    if (more <= 0) return got > 0 ? static_cast<ssize_t>(got) : more;
    got += static_cast<std::size_t>(more);
  }
  return static_cast<ssize_t>(got);
}
}  // namespace

// Where tee fails at all (a filter refuses it, no descriptor is left for our pipe, an input it
// does not serve) the pipe cannot be looked into, and is read without a look.
look_answer pipe_look::look(char* into, std::size_t size) {
  if (!copy_out.made()) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    copy_out.own(ends[0]);
    copy_in.own(ends[1]);
  }
  const ssize_t copied =
      when_ready(input, POLLIN, [&] { return tee(input, copy_in.get(), size, 0); });
  if (copied < 0) return std::nullopt;
  // 0: empty, and no writer left: the end. Otherwise our pipe was empty and holds just these
  // (a look's worth, well below its capacity), and nobody else reads it.
  if (copied == 0) return std::size_t{0};
  return count_of(read_back(copy_out.get(), into, static_cast<std::size_t>(copied)));
}

// Up to `size` bytes taken from the input, never waiting for them: an input emptied by
// another reader answers EAGAIN (0 once no writer is left). Moved into our pipe, which was
// empty and so holds just these: reading them back never waits.
bool pipe_look::take(const char* looked, std::size_t count) {
  return take_uninterrupted(room, looked, count, [&](char* into, std::size_t size) -> ssize_t {
    if (!splice_refused) {
      const ssize_t moved = splice(input, nullptr, copy_in.get(), nullptr, size, SPLICE_F_NONBLOCK);
      if (moved > 0) return read_back(copy_out.get(), into, static_cast<std::size_t>(moved));
      if (moved == 0 || !refused(errno)) return moved;
      splice_refused = true;  // a filter that allows tee but not splice: read
    }
    return read_without_waiting(input, into, size);
  });
}

look_answer pipe_by_splice::look(char* into, std::size_t) {
  if (!file.made() && !file.own(memfd_create("stephensen-input", MFD_CLOEXEC))) {
    return std::nullopt;
  }
  // Always at the file's start: the file never grows past one byte.
  loff_t at = 0;
  const ssize_t moved = when_ready(input, POLLIN, [&] {
    at = 0;
    return splice(input, nullptr, file.get(), &at, 1, 0);
  });
  if (moved < 0 && refused(errno)) return std::nullopt;
  // 0: no writer left, the end; below: an error, which ends the input as well.
  if (moved <= 0) return std::size_t{0};
  return count_of(pread(file.get(), into, 1, 0));
}
#endif

look_answer socket_look::look(char* into, std::size_t size) {
  const ssize_t got = when_ready(input, POLLIN, [&] { return recv(input, into, size, MSG_PEEK); });
  if (got < 0 && refused(errno)) return std::nullopt;
  return count_of(got);
}

bool socket_look::take(const char* looked, std::size_t count) {
  return take_uninterrupted(room, looked, count, [this](char* into, std::size_t size) {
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
}  // namespace

look_answer socket_messages::look(int fd, held_message& message, std::size_t size) {
  const ssize_t got = look_at_next_message(fd, message, size);
  if (got < 0) return refused(errno) ? std::nullopt : look_answer{0};
  return static_cast<std::size_t>(got);
}

// The head of the queue is looked at once more first, so that a message that is not the one
// looked at (another reader took ours) stays for its reader.
bool socket_messages::receive(int fd, const std::vector<char>& ours) {
  return next_message_is(ours, fd, MSG_PEEK) && next_message_is(ours, fd, 0);
}

void socket_messages::receive_empty(int fd) { receive(fd, {}); }

look_answer message_by_read::look(char* into, std::size_t size) {
  if (message.all_handed_out()) {
    // Defensive: the reader looks no more once a look has answered nothing, and a message
    // read after the end would be the next reader's.
    if (ended) return std::size_t{0};
    ended = read_next_message(input, message, size) <= 0;  // empty, the end, or an error
  }
  return message.hand_out(into, size);
}

namespace {
bool hung_up(int terminal) {
  termios mode;
  pollfd ready{terminal, POLLIN, 0};
  return tcgetattr(terminal, &mode) != 0 ||
         (poll(&ready, 1, 0) > 0 && (ready.revents & (POLLIN | POLLHUP)) == POLLHUP);
}

// Poll on a terminal without line input whose VMIN is above 1 with VTIME 0 says ready only
// once VMIN bytes are there. A blocking read of one byte never asks poll; a non-blocking one
// must, and polls 10 ms at a time there, so that one typed byte is seen.
int poll_limit_for(const termios& mode) {
  const bool poll_waits_for_more =
      (mode.c_lflag & ICANON) == 0 && mode.c_cc[VMIN] > 1 && mode.c_cc[VTIME] == 0;
  return poll_waits_for_more ? 10 : no_poll_limit;
}

bool has_line_input(int terminal) {
  termios mode{};
  return tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ICANON) != 0;
}
}  // namespace

// One byte read, and put into the line as the mode is when the read returns.
void terminal_input::read_key() {
  char key = 0;
  termios mode{};
  bool lines = false;
  const ssize_t got = when_ready(input, POLLIN, [&]() -> limited_answer {
    const ssize_t read_now = read(input, &key, 1);
    const int read_error = errno;
    // What the answer means is the mode's as it is now that the read has returned: a read
    // made without line input may answer with it (fg while it waited). A terminal that has
    // hung up no longer answers as one (Linux): its read tells the end.
    const bool answers = tcgetattr(input, &mode) == 0;
    const int limit = answers ? poll_limit_for(mode) : no_poll_limit;
    lines = answers && (mode.c_lflag & ICANON) != 0;
    // 0 bytes with line input is the end; without it, nothing typed yet (VMIN 0), unless
    // poll says the terminal has hung up.
    if (read_now == 0 && answers && !lines && !hung_up(input)) return {not_yet(), limit};
    errno = read_error;
    return {read_now, limit};
  });
  if (got <= 0) {
    ended = true;  // the end, or an error, which ends the input as well
  } else if (!lines) {
    line.add_raw(key);
  } else if (line.add(mode, key) == terminal_line::effect::end) {
    ended = true;
  }
  if (ended) line.hand_over_at_the_end();
}

look_answer terminal_input::look(char* into, std::size_t size) {
  while (!line.has_ready() && !ended) read_key();
  return line.hand_out(into, size);
}

// With line input, the line the number ended in goes whole: it is read on to its line end, as
// the terminal's mode is at each key.
void terminal_input::read_on_to_the_line_end() {
  char discarded[64];
  while (!ended && has_line_input(input) && !line.at_line_end()) {
    read_key();
    while (line.hand_out(discarded, sizeof discarded) > 0) {
    }
  }
}

namespace {
int socket_type(int fd) {
  int type = -1;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 ? type : -1;
}
}  // namespace

way_of_reading way_of(handle input) {
  const int fd = static_cast<int>(input);
  struct stat about;
  if (fstat(fd, &about) != 0) return way_reading<byte_at_a_time>(fd);
  if (S_ISREG(about.st_mode) && lseek(fd, 0, SEEK_CUR) >= 0) {
    return way_reading<file_read_ahead>(fd);
  }
#if STEPHENSEN_LINUX_IO
  if (S_ISFIFO(about.st_mode)) return way_reading<pipe_look>(fd);
#endif
  if (S_ISSOCK(about.st_mode)) {
    const int type = socket_type(fd);
    if (type == SOCK_STREAM) return way_reading<socket_look>(fd);
    if (type == SOCK_DGRAM || type == SOCK_SEQPACKET) return way_reading<message_look>(fd);
  }
  if (isatty(fd)) return way_reading<terminal_input>(fd);
  return way_reading<byte_at_a_time>(fd);
}

handle standard_input() { return STDIN_FILENO; }

}  // namespace console_system
