// The program run by real interactive shells on pseudo-terminals of their own, typed at as a
// person, a paste or terminal automation (tmux send-keys, screen's stuff, expect's send) types:
// keys that come in one burst with the Enter that starts the program, a job started with & and
// brought back with fg, Ctrl-D. A shell's line editor holds the terminal without line input
// while it reads a command, so keys that come with the Enter wait in the terminal's queue
// unmarked; when the program starts, the terminal has line input again. The line that holds the
// number must go whole (the rest of it would run as a command), the lines typed after it must
// stay for the shell, and a field typed in pieces is one field.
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
#include <vector>

#include "program_runner.h"
#include "standard_inputs.h"

namespace {

constexpr char shell_prompt[] = "ready> ";

// A shell, and the words that start it interactive, with no start-up files.
struct shell_kind {
  const char* name;
  std::vector<std::string> command;
  bool has_line_editor;
};

const shell_kind shells[] = {
    {"bash", {"/bin/bash", "--norc", "--noprofile", "-i"}, true},
    {"bash_vi", {"/bin/bash", "--norc", "--noprofile", "-o", "vi", "-i"}, true},
    {"zsh", {"/bin/zsh", "-f", "-i"}, true},
    {"busybox_ash", {"/bin/busybox", "ash", "-i"}, true},
    // No line editor: the terminal keeps line input throughout.
    {"dash", {"/bin/dash", "-i"}, false},
    {"bash_noediting", {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"}, false},
};

void PrintTo(const shell_kind& kind, std::ostream* os) { *os << kind.name; }

// A shell on a terminal of its own, which is its controlling terminal, as a terminal emulator
// starts it, with a prompt the test knows.
class interactive_shell {
 public:
  explicit interactive_shell(const shell_kind& kind) {
    main_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (main_ < 0 || grantpt(main_) != 0 || unlockpt(main_) != 0) return;
    const std::string side = ptsname(main_);
    std::vector<char*> argv;
    for (const std::string& word : kind.command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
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
      const char* const environment[] = {"PS1=ready> ",        "PROMPT=ready> ", "TERM=dumb",
                                         "PATH=/usr/bin:/bin", "HOME=/",         nullptr};
      execve(argv[0], argv.data(), const_cast<char* const*>(environment));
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
  // Sends `keys` in one write, as a burst arrives.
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

  // The shell has read and run everything typed so far: a command typed now is answered.
  bool is_back_at_its_prompt() {
    static int asked = 0;
    const std::string tag = std::to_string(++asked);
    return type("echo synced-$((6*7))-" + tag + "\r") && shows("synced-42-" + tag);
  }

 private:
  int main_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
};

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A folder for the marker that the rest of a line, run as a command, would make.
class marker_folder {
 public:
  marker_folder() {
    if (mkdtemp(folder_) != nullptr) marker_ = std::string(folder_) + "/ran";
  }
  ~marker_folder() {
    unlink(marker_.c_str());
    rmdir(folder_);
  }
  const std::string& marker() const { return marker_; }
  bool made() const {
    struct stat about;
    return stat(marker_.c_str(), &about) == 0;
  }

 private:
  char folder_[32] = "/tmp/stephensen-shell-XXXXXX";
  std::string marker_;
};

// One burst with the Enter that starts the program, then the keys typed after a pause.
struct BurstCase {
  const char* name;
  std::string with_the_enter;  // after the program's command and its Enter (CR)
  std::string typed_later;     // 300 ms later, "" for nothing; MARKER stands for the marker
  std::string result;          // the program's answer
  bool rest_runs;              // the marker is made: what followed the number's line ran
};

void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }

std::string with_marker(std::string keys, const std::string& marker) {
  const std::string stand_in = "MARKER";
  const std::size_t at = keys.find(stand_in);
  if (at != std::string::npos) keys.replace(at, stand_in.size(), marker);
  return keys;
}

class Burst : public ::testing::TestWithParam<std::tuple<shell_kind, BurstCase>> {};

TEST_P(Burst, TakesTheNumbersLineWholeAndLeavesTheNext) {
  const shell_kind& kind = std::get<0>(GetParam());
  const BurstCase& c = std::get<1>(GetParam());
  if (!runs_natively()) GTEST_SKIP() << "a shell's job control would stop the emulator";
  if (access(kind.command[0].c_str(), X_OK) != 0) {
    GTEST_SKIP() << "no " << kind.command[0] << " here (scripts/install-deps test)";
  }
  marker_folder folder;
  ASSERT_FALSE(folder.marker().empty());
  interactive_shell shell(kind);
  ASSERT_TRUE(shell.started());
  ASSERT_TRUE(shell.shows(shell_prompt)) << shell.screen();
  ASSERT_TRUE(
      shell.type(program_shell_command() + "\r" + with_marker(c.with_the_enter, folder.marker())));
  if (!c.typed_later.empty()) {
    ASSERT_TRUE(shell.shows(prompt)) << shell.screen();
    pause_ms(300);
    ASSERT_TRUE(shell.type(with_marker(c.typed_later, folder.marker())));
  }
  EXPECT_TRUE(shell.shows(c.result)) << shell.screen();
  ASSERT_TRUE(shell.is_back_at_its_prompt()) << shell.screen();
  EXPECT_EQ(folder.made(), c.rest_runs) << shell.screen();
}

const BurstCase burst_cases[] = {
    // The rest of the number's line, typed on after the burst, goes with it.
    {"rest_of_the_line_typed_later", "1.5 ;", " touch MARKER\r", root_result, false},
    // 1e154 typed in two pieces is one field (whose run ends on not-a-number), not 10.
    {"field_typed_in_two_pieces", "1e1", "54\r", default_nan_result, false},
    // A line typed ahead after the number's stays for the shell, which runs it.
    {"next_line_typed_ahead", "1.5\rtouch MARKER\r", "", root_result, true},
    {"rest_of_the_line_in_the_burst", "1.5 ; touch MARKER\r", "", root_result, false},
    // The line editor's keys in the burst act as in line mode. Ctrl-D on the empty line ends
    // the input, and the line after it is the shell's.
    {"ctrl_d_then_a_line", "\x04touch MARKER\r", "", nan_result, true},
    // Ctrl-D in mid-line hands over 1e1, and 54 goes on with it: 1e154.
    {"ctrl_d_in_mid_line",
     "1e1\x04"
     "54;touch MARKER\r",
     "", default_nan_result, false},
    // The number the user left on the line is 1.5, not the -2 erased.
    {"backspace",
     "-2\x7f\x7f"
     "1.5\r",
     "", root_result, false},
    {"ctrl_u",
     "-2 x\x15"
     "1.5\r",
     "", root_result, false},
};

INSTANTIATE_TEST_SUITE_P(Shells, Burst,
                         ::testing::Combine(::testing::ValuesIn(shells),
                                            ::testing::ValuesIn(burst_cases)),
                         [](const auto& instance) {
                           return std::string(std::get<0>(instance.param).name) + "_" +
                                  std::get<1>(instance.param).name;
                         });

class JobControl : public ::testing::TestWithParam<shell_kind> {
 protected:
  void SetUp() override {
    if (!runs_natively()) GTEST_SKIP() << "job control would stop the emulator, not the program";
    if (access(GetParam().command[0].c_str(), X_OK) != 0) {
      GTEST_SKIP() << "no " << GetParam().command[0] << " here (scripts/install-deps test)";
    }
  }

  // Starts the program with &, lets it stop at its read, and brings it back with fg.
  void start_in_the_background_and_fg(interactive_shell& shell) {
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(shell.shows(shell_prompt)) << shell.screen();
    ASSERT_TRUE(shell.type(program_shell_command() + " &\r"));
    // The job writes its prompt, and stops at its read (SIGTTIN) while the shell reads lines.
    ASSERT_TRUE(shell.shows(prompt)) << shell.screen();
    pause_ms(300);
    ASSERT_TRUE(shell.type("fg\r"));
    ASSERT_TRUE(shell.shows("fg")) << shell.screen();
    pause_ms(500);
  }
};

TEST_P(JobControl, BroughtBackWithFgTakesTheWholeTypedLine) {
  marker_folder folder;
  interactive_shell shell(GetParam());
  start_in_the_background_and_fg(shell);
  if (HasFatalFailure()) return;
  // Were only "1.5" and the blank after it read, the shell would run the rest.
  ASSERT_TRUE(shell.type("1.5 touch " + folder.marker() + "\r"));
  EXPECT_TRUE(shell.shows(root_result)) << shell.screen();
  ASSERT_TRUE(shell.is_back_at_its_prompt()) << shell.screen();
  EXPECT_FALSE(folder.made()) << "the rest of the line ran as a command";
}

// The read the program was stopped in was made without line input; it answers in line mode,
// and its 0 bytes for one Ctrl-D on the empty line are the end.
TEST_P(JobControl, BroughtBackWithFgEndsAtOneCtrlD) {
  interactive_shell shell(GetParam());
  start_in_the_background_and_fg(shell);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(shell.type("\x04"));
  EXPECT_TRUE(shell.shows(nan_result)) << shell.screen();
  ASSERT_TRUE(shell.is_back_at_its_prompt()) << shell.screen();
}

// Job control with the shells whose line editors hold the terminal raw while a job waits.
std::vector<shell_kind> shells_with_line_editors() {
  std::vector<shell_kind> with;
  for (const shell_kind& kind : shells) {
    if (kind.has_line_editor) with.push_back(kind);
  }
  return with;
}

INSTANTIATE_TEST_SUITE_P(Shells, JobControl, ::testing::ValuesIn(shells_with_line_editors()),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Ctrl-D in mid-line hands over what was typed, and the read goes on: 1e1, Ctrl-D, then 54 is
// one field, 1e154. A second Ctrl-D, on what is now an empty line, ends the input.
TEST(CtrlD, InMidLineHandsOverAndThenOnTheEmptyLineEnds) {
  if (!runs_natively()) GTEST_SKIP() << "a shell's job control would stop the emulator";
  if (access(shells[0].command[0].c_str(), X_OK) != 0) GTEST_SKIP() << "no bash here";
  interactive_shell shell(shells[0]);
  ASSERT_TRUE(shell.started());
  ASSERT_TRUE(shell.shows(shell_prompt)) << shell.screen();
  ASSERT_TRUE(shell.type(program_shell_command() + "\r"));
  ASSERT_TRUE(shell.shows(prompt)) << shell.screen();
  pause_ms(300);
  ASSERT_TRUE(shell.type("1e1\x04"));
  pause_ms(300);
  ASSERT_TRUE(shell.type("54\x04"));
  pause_ms(300);
  ASSERT_TRUE(shell.type("\x04"));
  EXPECT_TRUE(shell.shows(default_nan_result)) << shell.screen();
  ASSERT_TRUE(shell.is_back_at_its_prompt()) << shell.screen();
}

}  // namespace
