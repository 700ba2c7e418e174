// The console streams as each platform offers them.
#pragma once

#include <csignal>
#include <cstdio>
#if defined(_WIN32)
#if !defined(WIN32_LEAN_AND_MEAN)
#define WIN32_LEAN_AND_MEAN
#endif
#if !defined(NOMINMAX)
#define NOMINMAX
#endif
#include <io.h>
#include <stdlib.h>
#include <windows.h>
#else
#include <poll.h>

#include <cerrno>
#endif

// A write that fails must not kill us: a reader that closes the pipe raises SIGPIPE, a
// write past the file-size limit (ulimit -f) raises SIGXFSZ. Ignored, each just fails the
// write, as a full disk does: standard output is left in its error state, and the run
// still ends with 0.
inline void ignore_failed_write_signals() {
#if defined(SIGPIPE)
  std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(SIGXFSZ)
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// One character without taking the stream's lock each time; the reader is single-threaded
// and may see hundreds of megabytes of white space or digits.
inline int next_char(std::FILE* in) {
#if defined(_WIN32)
  for (;;) {
    const int c = _getc_nolock(in);
    if (c != EOF || !std::ferror(in) || _doserrno != ERROR_NO_DATA) return c;
    // A pipe left in no-wait mode (PIPE_NOWAIT) by whoever started us: no data yet is not
    // the end of the input. Wait until some has come (or the writer has gone), then read on.
    std::clearerr(in);
    const HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in)));
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available == 0) {
      Sleep(1);
    }
  }
#else
  for (;;) {
    const int c = getc_unlocked(in);
    if (c != EOF || !std::ferror(in) || (errno != EAGAIN && errno != EWOULDBLOCK)) return c;
    // Standard input left non-blocking by whoever started us: no data yet is not the end of
    // the input. Wait until some has come (or the writer has gone), then read on.
    std::clearerr(in);
    pollfd ready{fileno(in), POLLIN, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
  }
#endif
}
