// Runs the built program as a child process with its standard streams on pipes, the
// same way on POSIX systems (fork and exec, through an emulator where one is needed) and
// on Windows (CreateProcess).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "system_call_filter.h"

// Where the program's standard output goes.
enum class output { pipe, pipe_closed_by_reader, dev_full, closed, file };

// How the program is started: as a shell starts it, but for what is asked here.
struct start_options {
  explicit start_options(output to = output::pipe) : where(to) {}

  output where;
  // For output::file: the file that standard output appends to.
  std::string output_file;
  // The file-size limit in bytes, as `ulimit -f` sets it; negative: none. POSIX only.
  long long file_size_limit = -1;
  // Standard input starts non-blocking, as some parents leave it: O_NONBLOCK on POSIX, a
  // pipe in no-wait mode (PIPE_NOWAIT) on Windows.
  bool nonblocking_input = false;
  // The program is stopped just before it exits and its own peak resident set is read
  // (Linux, natively only). Its output then ends only when wait() lets it go on.
  bool measure_peak = false;
  // A descriptor (POSIX) or handle (Windows) of the test's own, handed to the program as its
  // standard input or output instead of the runner's pipe; -1: the runner's pipe.
  std::intptr_t given_input = -1;
  std::intptr_t given_output = -1;
  // The limit on open descriptors (RLIMIT_NOFILE), as `ulimit -n` sets it; negative: none.
  // POSIX only.
  long long open_files_limit = -1;
  // The limits on the stack and on the address space in bytes (RLIMIT_STACK, RLIMIT_AS), as
  // `ulimit -s` and `ulimit -v` set them; negative: none. POSIX only.
  long long stack_limit = -1;
  long long address_space_limit = -1;
  // System calls that fail for the program with `error` (0: that succeed doing nothing), as
  // a sandbox's filter makes them; only on `descriptor` where that is not negative. Where
  // refusing_calls_works() is false the program is not started.
  using refusal = refused_call;
  std::vector<refusal> refused;
  // Arguments after the program's name on its command line (no quoting on Windows: plain
  // words only).
  std::vector<std::string> arguments;
};

struct program_exit {
  bool exited = false;         // false: killed by a signal
  int code = -1;               // the exit status, or the signal
  long peak_kib = -1;          // the program's peak resident set, where measure_peak asked for it
  long peak_virtual_kib = -1;  // and its peak address space
  double cpu_seconds = -1;     // user and system time the program used (not when traced)
};

class running_program {
 public:
  explicit running_program(const start_options& options);
  explicit running_program(output where = output::pipe) : running_program(start_options{where}) {}
  ~running_program();
  running_program(const running_program&) = delete;
  running_program& operator=(const running_program&) = delete;

  // False when not everything could be written.
  bool write_input(const std::string& text);
  void close_input();
  // Reads standard output until end of file or until `limit` bytes have come; gives up
  // after 10 s without data.
  std::string read_output(std::size_t limit = std::string::npos);
  std::string read_errors();
  // Waits for the program's end; one still running after `give_up_seconds` is killed first.
  program_exit wait(double give_up_seconds = 30);
  // The child's process id, while it runs (under an emulator: the emulator's).
  long process_id() const;
  // The processor time the child has used so far (under an emulator, with the emulator's); 0
  // where a running process's time cannot be read (POSIX systems other than Linux).
  double cpu_seconds_so_far() const;
  // How often the child has gone to sleep so far (its voluntary context switches): a wait that
  // wakes up now and then shows here. -1 where it cannot be read (not Linux).
  long wake_ups_so_far() const;
  // How many bytes the child has read so far, with any call (under an emulator, with the
  // emulator's); -1 where it cannot be read (not Linux).
  long long bytes_read_so_far() const;
  // How many descriptors the child has open now; -1 where it cannot be read (not Linux).
  long open_descriptors() const;

 private:
  struct handles;
  handles* h_;
};

#if !defined(_WIN32)
// The program's command as a shell would run it, each word quoted (after the emulator that
// runs it, on a cross build).
std::string program_shell_command();
#endif

// Whether peak memory and /dev/full mean what they say here (not under an emulator).
bool runs_natively();
// Whether start_options::refused can be had here: Linux on x86-64, natively, where a
// seccomp filter knows the calls by the numbers this test was compiled with.
bool refusing_calls_works();

// One whole run: the input written and closed, then everything the program wrote.
struct finished_run {
  std::string out, err;
  program_exit exit;
};

inline finished_run run_with_input(const std::string& input) {
  running_program program;
  program.write_input(input);
  program.close_input();
  finished_run run;
  run.out = program.read_output();
  run.err = program.read_errors();
  run.exit = program.wait();
  return run;
}
