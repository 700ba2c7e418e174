// How the console waits on Windows, written once. An anonymous pipe cannot be waited on, and
// one in no-wait mode (PIPE_NOWAIT) answers at once: so the call itself is tried, and while it
// answers "not yet" it is tried again after a pause. The pauses are a parameter, so that the
// rule can be driven with scripted answers (console_system_test); the console passes patience.
#pragma once

#include <algorithm>
#include <optional>

#include "platform/windows_api.h"

namespace console_system {

// The pause asks for 1 ms and doubles up to 16 ms while nothing comes; Windows sleeps at least
// a timer tick (about 15.6 ms, unless some program has asked for a finer timer), so an answer
// is seen within a tick or two, and a long wait costs little processor time (platforms.md
// gives it).
class patience {
 public:
  // How a pause sleeps: Sleep, or a stand-in that logs.
  using sleeper = void(WINAPI*)(DWORD ms);
  explicit patience(sleeper sleep = Sleep) : sleep_(sleep) {}

  void pause() {
    sleep_(next_ms_);
    next_ms_ = std::min(next_ms_ * 2, longest_ms);
  }
  // Something came: the next wait starts short again.
  void reset() { next_ms_ = 1; }

  static constexpr DWORD longest_ms = 16;

 private:
  sleeper sleep_;
  DWORD next_ms_ = 1;
};

// Tries `call` until it answers: `call()` gives a result, or nothing for "not yet", and the
// next try comes after `waits.pause()`.
template <class Waits, class Call>
auto until_answered(Waits& waits, Call call) -> typename decltype(call())::value_type {
  for (;;) {
    if (const auto answer = call()) return *answer;
    waits.pause();
  }
}

template <class Call>
auto until_answered(Call call) -> typename decltype(call())::value_type {
  patience waits;
  return until_answered(waits, call);
}

}  // namespace console_system
