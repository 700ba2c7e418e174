#include <fcntl.h>
#include <poll.h>
#if defined(__linux__)
#include <sys/ptrace.h>
#endif
#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program_runner.h"
#include "system_call_filter.h"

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
// Standard output on a file instead of the pipe, as `>>` gives it.
void output_to(output where, const std::string& file) {
  int fd = -1;
  if (where == output::dev_full) fd = open("/dev/full", O_WRONLY);
  if (where == output::file) fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (where == output::closed) close(1);
  if (fd < 0) return;
  dup2(fd, 1);
  close(fd);
}

// Waits for `pid` to end, killing it once `give_up_seconds` have passed; its status and the
// processor time it used.
int reap(pid_t pid, double give_up_seconds, rusage& used) {
  using clock = std::chrono::steady_clock;
  const auto give_up = clock::now() + std::chrono::duration<double>(give_up_seconds);
  int status = 0;
  for (useconds_t pause_us = 100;; pause_us = std::min<useconds_t>(pause_us * 2, 10000)) {
    const pid_t ended = wait4(pid, &status, WNOHANG, &used);
    if (ended != 0) return ended == pid ? status : 0;
    if (clock::now() >= give_up) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &used);
      return status;
    }
    usleep(pause_us);
  }
}

#if defined(__linux__)
// A number from a running process's /proc status, such as its peak resident set (VmHWM); -1
// where it cannot be read.
long status_field_of(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Lets a traced child run on to its end, stopping once just before it exits, when its memory
// is still its own: ru_maxrss after fork and exec would count the test's pages as well.
int trace_to_exit(pid_t pid, long& peak_kib, long& peak_virtual_kib) {
  int status = 0;
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int deliver = WSTOPSIG(status);
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak_kib = status_field_of(pid, "VmHWM");
      peak_virtual_kib = status_field_of(pid, "VmPeak");
      deliver = 0;
    }
    ptrace(PTRACE_CONT, pid, nullptr, deliver);
  }
  return status;
}
#endif
}  // namespace

struct running_program::handles {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
  bool traced = false;
};

running_program::running_program(const start_options& options) : h_(new handles) {
  // A program that is gone must fail our write, not kill the test. The child does not
  // inherit this: start_like_a_shell puts SIGPIPE back.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
  if (options.where == output::pipe_closed_by_reader) close_fd(out[0]);
  // On the open pipe itself, which the child shares: as a parent leaves it.
  if (options.nonblocking_input) fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
#if defined(__linux__)
  h_->traced = options.measure_peak;
#endif
#if defined(STEPHENSEN_TEST_SECCOMP)
  // Made before fork: the child of a test with threads may not allocate.
  std::vector<sock_filter> filter = filter_of(options.refused);
#else
  if (!options.refused.empty()) std::abort();
#endif
  // The command and its arguments, made before the fork: the child only execs.
  std::vector<const char*> words(std::begin(command), std::end(command) - 1);
  for (const std::string& argument : options.arguments) words.push_back(argument.c_str());
  words.push_back(nullptr);
  h_->pid = fork();
  if (h_->pid == 0) {
    dup2(options.given_input >= 0 ? static_cast<int>(options.given_input) : in[0], 0);
    dup2(options.given_output >= 0 ? static_cast<int>(options.given_output) : out[1], 1);
    dup2(err[1], 2);
    start_like_a_shell();
    output_to(options.where, options.output_file);
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    const std::pair<int, long long> limits[] = {{RLIMIT_NOFILE, options.open_files_limit},
                                                {RLIMIT_STACK, options.stack_limit},
                                                {RLIMIT_AS, options.address_space_limit}};
    for (const auto& [resource, value] : limits) {
      const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (value >= 0 && setrlimit(resource, &limit) != 0) _exit(126);
    }
#if defined(__linux__)
    // Stopped at exec, then let go by the parent with a stop just before exit to come.
    if (options.measure_peak && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
#endif
#if defined(STEPHENSEN_TEST_SECCOMP)
    if (!options.refused.empty() && !install_filter(filter)) _exit(126);
#endif
    execvp(words[0], const_cast<char* const*>(words.data()));
    _exit(127);
  }
#if defined(__linux__)
  int status = 0;
  if (h_->traced && waitpid(h_->pid, &status, 0) == h_->pid && WIFSTOPPED(status)) {
    ptrace(PTRACE_SETOPTIONS, h_->pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, h_->pid, nullptr, 0);
  }
#endif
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
  if (h_->pid > 0) {
#if defined(__linux__)
    long peak_kib = 0, peak_virtual_kib = 0;
    if (h_->traced) trace_to_exit(h_->pid, peak_kib, peak_virtual_kib);
#endif
    rusage used{};
    reap(h_->pid, 30, used);
  }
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

program_exit running_program::wait(double give_up_seconds) {
  close_fd(h_->in);
  close_fd(h_->out);
  close_fd(h_->err);
  program_exit e;
  int status = 0;
#if defined(__linux__)
  if (h_->traced) {
    status = trace_to_exit(h_->pid, e.peak_kib, e.peak_virtual_kib);
  } else
#endif
  {
    rusage used{};
    status = reap(h_->pid, give_up_seconds, used);
    e.cpu_seconds = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                    static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
  }
  h_->pid = -1;
  e.exited = WIFEXITED(status);
  e.code = e.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return e;
}

long running_program::process_id() const { return h_->pid; }

double running_program::cpu_seconds_so_far() const {
#if defined(__linux__)
  // utime and stime, the 14th and 15th fields of /proc/PID/stat, in clock ticks; the name
  // before them, in parentheses, may hold blanks.
  std::ifstream stat("/proc/" + std::to_string(h_->pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string skipped;
  for (int field = 3; field < 14; ++field) fields >> skipped;
  unsigned long long user = 0, system = 0;
  fields >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
#else
  return 0;
#endif
}

long running_program::wake_ups_so_far() const {
#if defined(__linux__)
  return status_field_of(h_->pid, "voluntary_ctxt_switches");
#else
  return -1;
#endif
}

long long running_program::bytes_read_so_far() const {
#if defined(__linux__)
  std::ifstream io("/proc/" + std::to_string(h_->pid) + "/io");
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("rchar:", 0) == 0) return std::stoll(line.substr(6));
  }
#endif
  return -1;
}

long running_program::open_descriptors() const {
#if defined(__linux__)
  long count = 0;
  if (DIR* fds = opendir(("/proc/" + std::to_string(h_->pid) + "/fd").c_str())) {
    while (const dirent* entry = readdir(fds)) count += entry->d_name[0] != '.';
    closedir(fds);
    return count;
  }
#endif
  return -1;
}

std::string program_shell_command() {
  std::string line;
  for (const char* const* word = command; *word != nullptr; ++word) {
    if (!line.empty()) line += ' ';
    line += '\'';
    for (const char* c = *word; *c != '\0'; ++c)
      line += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
    line += '\'';
  }
  return line;
}

bool runs_natively() { return sizeof command / sizeof command[0] == 2; }

bool refusing_calls_works() {
#if defined(STEPHENSEN_TEST_SECCOMP)
  return runs_natively();
#else
  return false;
#endif
}
