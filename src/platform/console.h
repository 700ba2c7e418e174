// The console streams as each platform offers them.
#pragma once

#include <csignal>
#include <cstdio>

// A reader that closes the pipe must not kill us with SIGPIPE: the failed write
// just leaves standard output in its error state, and the run still ends with 0.
inline void ignore_broken_pipe() {
#if defined(SIGPIPE)
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

// One character without taking the stream's lock each time; the reader is single-threaded
// and may see hundreds of megabytes of white space or digits.
inline int next_char(std::FILE* in) {
#if defined(_WIN32)
  return _getc_nolock(in);
#else
  return getc_unlocked(in);
#endif
}
