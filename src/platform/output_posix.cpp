// Standard output on POSIX systems: its descriptor, waited on with poll (waits_posix.h).
#include <poll.h>
#include <unistd.h>

#include <csignal>

#include "platform/output.h"
#include "platform/output_system.h"
#include "platform/waits_posix.h"

namespace output_system {

const std::string_view line_end = "\n";

bool write_standard_output(const char* text, std::size_t size) {
  while (size > 0) {
    // A full pipe or a stopped terminal is waited for; EPIPE, ENOSPC, EFBIG, EIO and EBADF
    // fail the output.
    const ssize_t wrote = console_system::when_ready(
        STDOUT_FILENO, POLLOUT, [&] { return write(STDOUT_FILENO, text, size); });
    if (wrote <= 0) return false;
    // A partial write goes on where it stopped.
    text += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace output_system

void ignore_failed_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}
