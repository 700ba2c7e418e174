// How the console waits on POSIX systems, written once: the call itself is tried first, and
// poll (or a pause, where poll tells nothing) only decides when to try it again. The waits are
// a parameter, so that the rule can be driven with scripted answers (console_system_test); the
// console passes system_waits.
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <time.h>

#include <cerrno>

namespace console_system {

// The system's waits.
struct system_waits {
  // Sleeps a little, where the system offers no way to wait that works.
  static void pause() {
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }

  // Waits until `fd` may be ready for `events`, or has hung up: true when poll said so. That
  // is no promise that the next try answers, only that trying again at once is worth it. Where
  // poll tells nothing (interrupted, refused by RLIMIT_NOFILE or a filter, POLLNVAL for a
  // descriptor it cannot poll) it pauses instead. With a limit, poll waits no longer than that,
  // and a poll that ran out pauses no more.
  static bool ready(int fd, short events, int poll_limit_ms) {
    pollfd ready{fd, events, 0};
    const int answer = poll(&ready, 1, poll_limit_ms);
    if (answer > 0 && (ready.revents & (events | POLLHUP | POLLERR)) != 0) return true;
    // Here poll told nothing it waited for: it failed (-1), answered with none of our events
    // (POLLNVAL), or answered 0 to a wait without a limit, which only a filter's stand-in
    // does. Each comes back at once, and would again at the next try: a pause spaces them. A
    // poll that ran out of its own limit has waited that long already.
    if (answer != 0 || poll_limit_ms < 0) pause();
    return false;
  }
};

// poll waits for as long as it takes.
inline constexpr int no_poll_limit = -1;

// A try's answer together with how long poll may wait before the next try, for a call that
// decides that from what it found (a terminal's mode, read at each try).
struct limited_answer {
  ssize_t result;
  int poll_limit_ms = no_poll_limit;
};

inline limited_answer with_its_limit(ssize_t result) { return {result}; }
inline limited_answer with_its_limit(limited_answer answer) { return answer; }

// Tries `call` until it gives a result (>= 0) or fails for good (-1, errno set), waiting
// between tries with `waits`. "Not yet" is EAGAIN: no data or no room on a descriptor left
// non-blocking, or a call's own way of saying so. A call that stays not ready after poll said
// it was ready is tried again only after a pause; an interrupted call at once, but after a
// pause when the try before it was interrupted too. However the system answers, a long wait
// never spins. A call that answers a limited_answer gives the limit of the wait after it.
template <class Waits, class Call>
ssize_t when_ready(Waits& waits, int fd, short events, Call call) {
  bool poll_said_ready = false, interrupted = false;
  for (;;) {
    const limited_answer answer = with_its_limit(call());
    const ssize_t result = answer.result;
    if (result >= 0) return result;
    if (errno == EINTR) {
      if (interrupted) waits.pause();
      interrupted = true;
      continue;
    }
    interrupted = false;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // Poll said ready, and the call still found nothing: another reader took what poll saw,
    // or poll and the call judge the descriptor apart (a terminal's poll counts bytes that a
    // read in line mode does not hand out yet). Poll would say ready again at once: pause.
    if (poll_said_ready) waits.pause();
    poll_said_ready = waits.ready(fd, events, answer.poll_limit_ms);
  }
}

template <class Call>
ssize_t when_ready(int fd, short events, Call call) {
  system_waits waits;
  return when_ready(waits, fd, events, call);
}

// "Not yet", as a call that must be tried again answers.
inline ssize_t not_yet() {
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

}  // namespace console_system
