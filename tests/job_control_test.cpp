// The program as a job of a real interactive shell on a pseudo-terminal: started in the
// background with &, stopped by its read, brought back with fg, and then given a typed line.
// While the job waits in the background the shell's line editor has the terminal without
// line input; after fg it has line input again, and the line that holds the number must go
// with it: the rest of it would otherwise reach the shell and run as a command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "program_runner.h"
#include "standard_inputs.h"

namespace {

constexpr char shell_path[] = "/bin/bash";
constexpr char shell_prompt[] = "ready> ";

// bash -i on a terminal of its own, which is its controlling terminal, as a terminal
// emulator starts it; no start-up files, a prompt the test knows.
class interactive_shell {
 public:
  interactive_shell() {
    main_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (main_ < 0 || grantpt(main_) != 0 || unlockpt(main_) != 0) return;
    const std::string side = ptsname(main_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int fd = open(side.c_str(), O_RDWR);
      if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(126);
      for (int standard = 0; standard < 3; ++standard) dup2(fd, standard);
      for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      close(fd);
      close(main_);
      const char* const environment[] = {"PS1=ready> ", "TERM=dumb", "PATH=/usr/bin:/bin", "HOME=/",
                                         nullptr};
      execle(shell_path, "bash", "--norc", "--noprofile", "-i", nullptr, environment);
      _exit(127);
    }
  }
  ~interactive_shell() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (main_ >= 0) close(main_);
  }
  interactive_shell(const interactive_shell&) = delete;
  interactive_shell& operator=(const interactive_shell&) = delete;

  bool started() const { return pid_ > 0; }
  bool type(const std::string& keys) { return write_all(main_, keys); }

  // Reads what the terminal shows until `text` has appeared after what earlier calls found;
  // false after 10 s without it.
  bool shows(const std::string& text) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen_.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      pollfd ready{main_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(main_, buffer, sizeof buffer);
      if (got <= 0) return false;
      screen_.append(buffer, static_cast<std::size_t>(got));
    }
    seen_ = screen_.find(text, seen_) + text.size();
    return true;
  }
  const std::string& screen() const { return screen_; }

 private:
  int main_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
};

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(JobControl, BackgroundRunBroughtBackWithFgTakesTheWholeTypedLine) {
  if (!runs_natively()) GTEST_SKIP() << "job control would stop the emulator, not the program";
  if (access(shell_path, X_OK) != 0) GTEST_SKIP() << "no " << shell_path << " here";
  char folder[] = "/tmp/stephensen-job-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string marker = std::string(folder) + "/ran";
  interactive_shell shell;
  ASSERT_TRUE(shell.started());
  ASSERT_TRUE(shell.shows(shell_prompt)) << shell.screen();
  ASSERT_TRUE(shell.type(program_shell_command() + " &\n"));
  // The job writes its prompt, and stops at its read (SIGTTIN) while the shell reads lines.
  ASSERT_TRUE(shell.shows(prompt)) << shell.screen();
  pause_ms(300);
  ASSERT_TRUE(shell.type("fg\n"));
  ASSERT_TRUE(shell.shows("fg")) << shell.screen();
  pause_ms(500);
  // Were only "1.5" and the blank after it read, the shell would run the rest.
  ASSERT_TRUE(shell.type("1.5 touch " + marker + "\n"));
  EXPECT_TRUE(shell.shows(root_result)) << shell.screen();
  ASSERT_TRUE(shell.shows(shell_prompt)) << shell.screen();
  ASSERT_TRUE(shell.type("echo synced-$((6*7))\n"));
  ASSERT_TRUE(shell.shows("synced-42")) << shell.screen();
  struct stat about;
  EXPECT_NE(stat(marker.c_str(), &about), 0) << "the rest of the line ran as a command";
  unlink(marker.c_str());
  rmdir(folder);
}

}  // namespace
