// For STARTUPINFOEX and its attribute list.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "program_runner.h"

namespace {
std::string read_handle(HANDLE h, std::size_t limit) {
  std::string text;
  char buffer[4096];
  DWORD quiet_ms = 0;
  while (h != nullptr && text.size() < limit && quiet_ms < 10000) {
    DWORD available = 0;
    // Fails once the writer has closed its end and the pipe is empty: end of file.
    if (!PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) break;
    if (available == 0) {
      Sleep(1);
      ++quiet_ms;
      continue;
    }
    quiet_ms = 0;
    const DWORD want =
        static_cast<DWORD>(std::min<std::size_t>({sizeof buffer, limit - text.size(), available}));
    DWORD got = 0;
    if (!ReadFile(h, buffer, want, &got, nullptr) || got == 0) break;
    text.append(buffer, got);
  }
  return text;
}

void close_handle(HANDLE& h) {
  if (h != nullptr) CloseHandle(h);
  h = nullptr;
}

// The user and kernel time of a thread, in seconds.
double cpu_seconds_of(HANDLE thread) {
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(thread, &created, &ended, &kernel, &user)) return -1;
  // In units of 100 ns.
  const auto seconds = [](const FILETIME& t) {
    return static_cast<double>(static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
}
}  // namespace

struct running_program::handles {
  HANDLE process = nullptr;
  // Its processor time is read from here: the program has no other thread, and Wine reports
  // the times of another process's threads but not of the process itself.
  HANDLE main_thread = nullptr;
  HANDLE in = nullptr, out = nullptr, err = nullptr;
};

running_program::running_program(const start_options& options) : h_(new handles) {
  const output where = options.where;
  if (where == output::file) std::abort();  // not needed here
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in_read, out_write, err_write;
  if (!CreatePipe(&in_read, &h_->in, &inherit, 0) ||
      !CreatePipe(&h_->out, &out_write, &inherit, 0) ||
      !CreatePipe(&h_->err, &err_write, &inherit, 0)) {
    std::abort();
  }
  for (HANDLE ours : {h_->in, h_->out, h_->err}) SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
  if (where == output::pipe_closed_by_reader) close_handle(h_->out);
  // No-wait mode on the child's end, as a parent may leave it: a read with nothing there
  // fails with ERROR_NO_DATA instead of waiting.
  if (options.nonblocking_input) {
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (!SetNamedPipeHandleState(in_read, &mode, nullptr, nullptr)) std::abort();
  }

  // The child is handed its three standard handles and nothing else this process could
  // inherit, and the system's default error mode rather than ours: as a console starts it.
  const HANDLE child_in =
      options.given_input != -1 ? reinterpret_cast<HANDLE>(options.given_input) : in_read;
  HANDLE child_out =
      options.given_output != -1 ? reinterpret_cast<HANDLE>(options.given_output) : out_write;
  if (where == output::closed) child_out = nullptr;
  std::vector<HANDLE> inherited;
  for (HANDLE h : {child_in, child_out, err_write}) {
    if (h == nullptr) continue;
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    inherited.push_back(h);
  }
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
      !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    std::abort();
  }

  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child_in;
  startup.StartupInfo.hStdOutput = child_out;
  startup.StartupInfo.hStdError = err_write;
  startup.lpAttributeList = attributes;
  std::string command_line = "\"" STEPHENSEN_PROGRAM "\"";
  for (const std::string& argument : options.arguments) command_line += " " + argument;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                      EXTENDED_STARTUPINFO_PRESENT | CREATE_DEFAULT_ERROR_MODE,
                                      nullptr, nullptr, &startup.StartupInfo, &process);
  DeleteProcThreadAttributeList(attributes);
  // The test's own handles go back to not being inherited by whatever it starts next.
  for (HANDLE h : {child_in, child_out}) {
    if (h != in_read && h != out_write && h != nullptr)
      SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  }
  if (!started) std::abort();
  h_->main_thread = process.hThread;
  CloseHandle(in_read);
  CloseHandle(out_write);
  CloseHandle(err_write);
  h_->process = process.hProcess;
}

running_program::~running_program() {
  close_handle(h_->in);
  close_handle(h_->out);
  close_handle(h_->err);
  if (h_->process != nullptr) {
    if (WaitForSingleObject(h_->process, 30000) != WAIT_OBJECT_0) {
      TerminateProcess(h_->process, 1);
      WaitForSingleObject(h_->process, INFINITE);
    }
    CloseHandle(h_->process);
  }
  close_handle(h_->main_thread);
  delete h_;
}

bool running_program::write_input(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
    if (!WriteFile(h_->in, text.data() + done, want, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

void running_program::close_input() { close_handle(h_->in); }

std::string running_program::read_output(std::size_t limit) { return read_handle(h_->out, limit); }

std::string running_program::read_errors() { return read_handle(h_->err, std::string::npos); }

program_exit running_program::wait(double give_up_seconds) {
  close_handle(h_->in);
  close_handle(h_->out);
  close_handle(h_->err);
  program_exit e;
  e.exited = true;
  if (WaitForSingleObject(h_->process, static_cast<DWORD>(give_up_seconds * 1000)) !=
      WAIT_OBJECT_0) {
    TerminateProcess(h_->process, 1);
    WaitForSingleObject(h_->process, INFINITE);
    e.exited = false;  // killed
  }
  DWORD code = 0;
  GetExitCodeProcess(h_->process, &code);
  e.cpu_seconds = cpu_seconds_of(h_->main_thread);
  close_handle(h_->main_thread);
  close_handle(h_->process);
  e.code = static_cast<int>(code);
  return e;
}

double running_program::cpu_seconds_so_far() const { return cpu_seconds_of(h_->main_thread); }

long running_program::wake_ups_so_far() const { return -1; }

long long running_program::bytes_read_so_far() const { return -1; }

long running_program::open_descriptors() const { return -1; }

long running_program::process_id() const {
  return h_->process != nullptr ? static_cast<long>(GetProcessId(h_->process)) : -1;
}

bool runs_natively() { return false; }

bool refusing_calls_works() { return false; }
