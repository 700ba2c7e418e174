#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "program_runner.h"

namespace {
// The program, after the emulator that runs it when this is a cross build.
const char* const command[] = {STEPHENSEN_PROGRAM_COMMAND, nullptr};

std::string read_fd(int fd, std::size_t limit) {
  std::string text;
  char buffer[4096];
  while (fd >= 0 && text.size() < limit) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    const std::size_t want = std::min(sizeof buffer, limit - text.size());
    const ssize_t n = read(fd, buffer, want);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Every descriptor from `first` up. close_range where the kernel (or qemu) has it; else one
// by one, up to a bound that a test process never reaches.
void close_from(int first) {
#if defined(SYS_close_range)
  if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
  rlimit limit{};
  long last = 1 << 16;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < static_cast<rlim_t>(last)) {
    last = static_cast<long>(limit.rlim_cur);
  }
  for (long fd = first; fd < last; ++fd) close(static_cast<int>(fd));
}

// In the child, before exec: the program starts as a shell starts a command. Ignored signals
// stay ignored across exec, and so do blocked ones, so every signal goes back to its default
// action and none stays blocked; the test's own descriptors are not handed down.
void start_like_a_shell() {
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);  // fails harmlessly where fixed
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  close_from(3);
}
}  // namespace

struct running_program::handles {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
};

running_program::running_program(output where) : h_(new handles) {
  // A program that is gone must fail our write, not kill the test. The child does not
  // inherit this: start_like_a_shell puts SIGPIPE back.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
  if (where == output::pipe_closed_by_reader) close_fd(out[0]);
  h_->pid = fork();
  if (h_->pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    start_like_a_shell();
    if (where == output::dev_full) {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
      close(full);
    }
    if (where == output::closed) close(1);
    execvp(command[0], const_cast<char* const*>(command));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  h_->in = in[1];
  h_->out = out[0];
  h_->err = err[0];
}

running_program::~running_program() {
  close_fd(h_->in);
  close_fd(h_->out);
  close_fd(h_->err);
  if (h_->pid > 0) waitpid(h_->pid, nullptr, 0);
  delete h_;
}

bool running_program::write_input(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(h_->in, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void running_program::close_input() { close_fd(h_->in); }

std::string running_program::read_output(std::size_t limit) { return read_fd(h_->out, limit); }

std::string running_program::read_errors() { return read_fd(h_->err, std::string::npos); }

program_exit running_program::wait() {
  close_fd(h_->in);
  close_fd(h_->out);
  close_fd(h_->err);
  int status = 0;
  rusage usage{};
  wait4(h_->pid, &status, 0, &usage);
  h_->pid = -1;
  program_exit e;
  e.exited = WIFEXITED(status);
  e.code = e.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  e.peak_kib = usage.ru_maxrss;
  return e;
}

long running_program::process_id() const { return h_->pid; }

bool runs_natively() { return sizeof command / sizeof command[0] == 2; }
