// What the tests hand the program, or its reader, as standard input: a text in an input of
// each kind a system can hand over, and what each kind leaves of it for the next reader; a
// temporary file; what the program's own writes put on standard output; and the texts the
// program writes.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#endif

#if !defined(STEPHENSEN_LINUX_IO)
#error "the tests must know whether the program reads with Linux's own calls"
#endif

// The program's own texts.
constexpr char prompt[] = " first guess for the root value : ";
constexpr std::size_t prompt_length = sizeof prompt - 1;
// The runtime library's text for the x87's default NaN (sign bit set).
#if defined(_WIN32)
inline const std::string default_nan_text = "nan";
#else
inline const std::string default_nan_text = "-nan";
#endif
inline const std::string root_result = "root value : =1.43343fr=8.30499e-17";
// The double above the root leaves a residual of about -1.4e-16.
inline const std::string above_root_result = "root value : =1.43343fr=-1.38995e-16";
// A failed read: the first guess is a positive quiet NaN.
inline const std::string nan_result = "root value : =nanfr=nan";
inline const std::string default_nan_result =
    "root value : =" + default_nan_text + "fr=" + default_nan_text;

#if defined(_WIN32)
constexpr bool on_windows = true;
#else
constexpr bool on_windows = false;
#endif

#if defined(_WIN32)
using native_handle = HANDLE;
inline void close_native(native_handle h) { CloseHandle(h); }
#else
using native_handle = int;
inline void close_native(native_handle h) { close(h); }
#endif

// Writes all of `text`; false when a write fails.
inline bool write_all(native_handle h, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
#if defined(_WIN32)
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
    if (!WriteFile(h, text.data() + done, want, &n, nullptr) || n == 0) return false;
#else
    const ssize_t n = write(h, text.data() + done, text.size() - done);
    if (n <= 0) return false;
#endif
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Everything from where `h` stands to its end.
inline std::string read_to_end(native_handle h) {
  std::string text;
  char buffer[4096];
#if defined(_WIN32)
  DWORD n = 0;
  while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
#else
  for (ssize_t n; (n = read(h, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
#endif
  return text;
}

// A temporary file that holds `text`, positioned at `offset` (where the text begins; before
// it, a hole), gone once closed. (Not tmpfile(): the Windows runtime's, under Wine, now and
// then gives no file at all while other test processes run beside it.)
inline native_handle temporary_file(const std::string& text, long long offset = 0) {
#if defined(_WIN32)
  char dir[MAX_PATH], path[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  GetTempFileNameA(dir, "ste", 0, path);  // a name of its own, made unique by the system
  const HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  LARGE_INTEGER at;
  at.QuadPart = offset;
  SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
  write_all(h, text);
  SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
#else
  char path[] = "/tmp/stephensen-input-XXXXXX";
  const int h = mkstemp(path);
  unlink(path);
  lseek(h, static_cast<off_t>(offset), SEEK_SET);
  write_all(h, text);
  lseek(h, static_cast<off_t>(offset), SEEK_SET);
#endif
  return h;
}

#if defined(_WIN32)
// A temporary file that holds `text`, opened for reading with `flags` (FILE_FLAG_NO_BUFFERING,
// FILE_FLAG_OVERLAPPED) at its start and shared with nobody, as .NET's File.OpenHandle with
// FileShare.None hands one over: no second handle on it can be opened. Gone once closed.
inline native_handle temporary_file_opened_with(const std::string& text, DWORD flags) {
  char dir[MAX_PATH], path[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  GetTempFileNameA(dir, "ste", 0, path);
  const HANDLE writing = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (writing == INVALID_HANDLE_VALUE) return nullptr;
  write_all(writing, text);
  CloseHandle(writing);
  const HANDLE reading = CreateFileA(path, GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                     flags | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (reading == INVALID_HANDLE_VALUE) DeleteFileA(path);
  return reading == INVALID_HANDLE_VALUE ? nullptr : reading;
}
#endif

// What `write` puts on standard output, read back from a temporary file that standard output
// is meanwhile: the system's own standard output, which write_output() and flush_output()
// write to, not only the C library's. Nothing where no temporary file can be had.
template <class Write>
std::optional<std::string> standard_output_of(Write write) {
  const native_handle file = temporary_file("");
#if defined(_WIN32)
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  write();
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
#else
  if (file < 0) return std::nullopt;
  std::fflush(stdout);
  const int saved = dup(1);
  dup2(file, 1);
  write();
  dup2(saved, 1);
  close(saved);
  lseek(file, 0, SEEK_SET);
#endif
  const std::string text = read_to_end(file);
  close_native(file);
  return text;
}

// The kinds of standard input a system hands a program.
enum class input_kind {
  file,
  file_past_2_gib,  // the text at an offset past 2 GiB, after a hole (POSIX)
  pipe,
  socket,        // a stream socket (POSIX)
  datagram,      // a datagram socket: a message per piece (POSIX)
  seqpacket,     // a sequenced-packet socket: the same (POSIX)
  terminal,      // a pseudo-terminal in canonical mode, without echo (POSIX)
  raw_terminal,  // the same in raw (non-canonical) mode, as a full-screen program leaves it
  packet_pipe,   // a pipe in packet mode (O_DIRECT): a packet (write) per piece (Linux)
  message_pipe,  // a named pipe of messages, read in message read mode: a message per
                 // piece (Windows)
  message_pipe_as_bytes,  // the same, its end left in byte read mode, as CreateFile opens it
  unbuffered_file,        // a file opened with FILE_FLAG_NO_BUFFERING and no sharing (Windows)
  overlapped_file,        // a file opened with FILE_FLAG_OVERLAPPED and no sharing (Windows)
};

// Inputs that carry messages: a message per piece, and an empty one at the end.
inline bool is_message_input(input_kind kind) {
  return kind == input_kind::datagram || kind == input_kind::seqpacket ||
         kind == input_kind::message_pipe || kind == input_kind::message_pipe_as_bytes;
}

inline const char* name_of(input_kind kind) {
  const char* const names[] = {"file",
                               "file_past_2_gib",
                               "pipe",
                               "socket",
                               "datagram",
                               "seqpacket",
                               "terminal",
                               "raw_terminal",
                               "packet_pipe",
                               "message_pipe",
                               "message_pipe_as_bytes",
                               "unbuffered_file",
                               "overlapped_file"};
  return names[static_cast<int>(kind)];
}

// What of `input` stays for the next reader of an input of `kind`, when the reader used it
// up to where `unread` begins (a suffix of `input`), as this system reads that kind. For
// message sockets the pieces are the lines of `input`, each with its line feed.
inline std::string what_stays(input_kind kind, const std::string& input,
                              const std::string& unread) {
  const auto without_its_line = [&] {
    const std::size_t line_feed = unread.find('\n');
    return line_feed == std::string::npos ? std::string() : unread.substr(line_feed + 1);
  };
  const auto without_one = [&] { return unread.empty() ? unread : unread.substr(1); };
  switch (kind) {
    case input_kind::file:
    case input_kind::file_past_2_gib:
    case input_kind::unbuffered_file:
    case input_kind::overlapped_file:
    case input_kind::socket:
    case input_kind::message_pipe_as_bytes:  // read as bytes, through the message boundaries
      return unread;
    case input_kind::pipe:
      // Looked into on Linux (tee) and Windows (PeekNamedPipe); elsewhere read a byte at a
      // time, and the character after the number goes with it.
      return STEPHENSEN_LINUX_IO || on_windows ? unread : without_one();
    case input_kind::packet_pipe:
      // Looked into with tee, and exactly the used bytes taken with splice: the rest of the
      // write stays. (Only Linux has packet pipes, and its calls read them.)
      return unread;
    case input_kind::datagram:
    case input_kind::seqpacket:
    case input_kind::message_pipe: {
      // The message that holds the number's end goes with it, unless none of it was used.
      const std::size_t at = input.size() - unread.size();
      return at == 0 || input[at - 1] == '\n' ? unread : without_its_line();
    }
    case input_kind::terminal:
      return without_its_line();  // the line read goes with the number
    case input_kind::raw_terminal:
      return without_one();
  }
  return unread;
}

// The pieces of a message input: its lines, each with its line feed.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t line_feed = text.find('\n', at);
    const std::size_t end = line_feed == std::string::npos ? text.size() : line_feed + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

#if !defined(_WIN32)
// A pseudo-terminal without echo, canonical or raw: the test types into `main`, the program
// reads and writes `side`. A raw one answers a read once `least` bytes are there (VMIN), or
// `tenths` of a second after the first byte (VTIME); with VMIN 0, after `tenths` of a second
// (at once with 0) with nothing where nothing was typed.
struct terminal {
  int main = -1, side = -1;
  explicit terminal(bool canonical = true, cc_t least = 1, cc_t tenths = 0) {
    main = posix_openpt(O_RDWR | O_NOCTTY);
    if (main < 0 || grantpt(main) != 0 || unlockpt(main) != 0) return;
    side = open(ptsname(main), O_RDWR | O_NOCTTY);
    termios mode{};
    tcgetattr(side, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (!canonical) {
      mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
      mode.c_cc[VMIN] = least;
      mode.c_cc[VTIME] = tenths;
    }
    tcsetattr(side, TCSANOW, &mode);
  }
  ~terminal() {
    if (side >= 0) close(side);
    if (main >= 0) close(main);
  }
  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;
};
#endif

// An input of one kind that holds a text, from the reader's end of which the program (or the
// reader) reads; then rest() gives what it left there. A pipe or a socket is written from a
// thread of its own, so the text may be larger than the pipe holds; a message socket gets a
// message per piece and then an empty one, which ends its input.
class test_input {
 public:
  test_input(input_kind kind, const std::string& text)
      : test_input(kind, is_message_input(kind) ? lines_of(text) : std::vector<std::string>{text}) {
  }

  test_input(input_kind kind, std::vector<std::string> pieces) : kind_(kind) {
    std::string text;
    for (const std::string& piece : pieces) text += piece;
    switch (kind) {
      case input_kind::file:
        reader_ = temporary_file(text);
        return;
      case input_kind::file_past_2_gib:
        reader_ = temporary_file(text, (1LL << 31) + 16);
        return;
      default:
        break;
    }
#if defined(_WIN32)
    if (kind == input_kind::unbuffered_file || kind == input_kind::overlapped_file) {
      text_ = text;
      reader_ = temporary_file_opened_with(text, kind == input_kind::unbuffered_file
                                                     ? FILE_FLAG_NO_BUFFERING
                                                     : FILE_FLAG_OVERLAPPED);
      return;
    }
    if (kind == input_kind::message_pipe || kind == input_kind::message_pipe_as_bytes) {
      // A named pipe made for messages, as a service host or .NET's NamedPipeServerStream in
      // message mode hands one over: the program reads the client's end.
      static int made = 0;
      const std::string name = "\\\\.\\pipe\\stephensen-test-" +
                               std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
      const HANDLE server =
          CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_MESSAGE | PIPE_WAIT, 1,
                           1 << 16, 1 << 16, 0, nullptr);
      if (server == INVALID_HANDLE_VALUE) return;
      reader_ = CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
      if (reader_ == INVALID_HANDLE_VALUE) {
        reader_ = closed;
        CloseHandle(server);
        return;
      }
      DWORD read_mode = PIPE_READMODE_MESSAGE;
      if (kind == input_kind::message_pipe &&
          !SetNamedPipeHandleState(reader_, &read_mode, nullptr, nullptr)) {
        CloseHandle(reader_);
        reader_ = closed;
        CloseHandle(server);
        return;
      }
      pieces.emplace_back();  // the end
      writer_ = std::thread([server, pieces] {
        for (const std::string& piece : pieces) {
          DWORD wrote = 0;
          WriteFile(server, piece.data(), static_cast<DWORD>(piece.size()), &wrote, nullptr);
        }
        CloseHandle(server);
      });
      return;
    }
    native_handle writer = nullptr;
    if (!CreatePipe(&reader_, &writer, nullptr, 0)) return;
    writer_ = std::thread([writer, text] {
      write_all(writer, text);
      CloseHandle(writer);
    });
#else
    if (kind == input_kind::terminal || kind == input_kind::raw_terminal) {
      terminal_.reset(new terminal(kind == input_kind::terminal));
      reader_ = terminal_->side;
      write_all(terminal_->main, text);
      return;
    }
    int ends[2] = {-1, -1};
    const int type = kind == input_kind::socket     ? SOCK_STREAM
                     : kind == input_kind::datagram ? SOCK_DGRAM
                                                    : SOCK_SEQPACKET;
    // A kind this system cannot make (a seqpacket socket pair on macOS, a packet pipe off
    // Linux) leaves the input unmade: made() says so, and the test skips.
    if (kind == input_kind::packet_pipe) {
#if defined(__linux__)
      if (pipe2(ends, O_DIRECT) != 0) return;
#else
      return;
#endif
    } else if (kind == input_kind::pipe ? pipe(ends) != 0
                                        : socketpair(AF_UNIX, type, 0, ends) != 0) {
      return;
    }
    reader_ = ends[0];
    const int writer = ends[1];
    if (kind == input_kind::message_pipe || kind == input_kind::message_pipe_as_bytes ||
        kind == input_kind::unbuffered_file || kind == input_kind::overlapped_file) {
      return;  // Windows only
    }
    if (is_message_input(kind)) {
      pieces.emplace_back();  // the end
      writer_ = std::thread([writer, pieces, done = writer_done_] {
        for (const std::string& piece : pieces) send(writer, piece.data(), piece.size(), 0);
        close(writer);
        *done = true;
      });
    } else if (kind == input_kind::packet_pipe) {
      // A packet per piece.
      writer_ = std::thread([writer, pieces] {
        for (const std::string& piece : pieces) write_all(writer, piece);
        close(writer);
      });
    } else {
      writer_ = std::thread([writer, text] {
        write_all(writer, text);
        close(writer);
      });
    }
#endif
  }

  ~test_input() {
    if (writer_.joinable()) {
      rest();  // lets the writer finish
    }
    // A terminal closes its own ends.
    if (reader_ != closed && !terminal_) close_native(reader_);
  }
  test_input(const test_input&) = delete;
  test_input& operator=(const test_input&) = delete;

  // False where this system cannot make an input of this kind.
  bool made() const { return reader_ != closed && reader_ != native_handle(-1); }

#if defined(_WIN32)
  std::intptr_t program_end() const { return reinterpret_cast<std::intptr_t>(reader_); }
#else
  std::intptr_t program_end() const { return reader_; }
#endif

  // What is left: to the end of a file, a pipe or a stream socket; the messages before the
  // empty one; what a terminal holds now.
  std::string rest() {
    std::string text;
#if !defined(_WIN32)
    if (kind_ == input_kind::terminal || kind_ == input_kind::raw_terminal) {
      fcntl(reader_, F_SETFL, fcntl(reader_, F_GETFL) | O_NONBLOCK);
      text = read_to_end(reader_);
    } else if (is_message_input(kind_)) {
      // Up to an empty message, or until none is left once the writer has sent all of them (a
      // reader that took the empty one at the end leaves none).
      std::vector<char> message(1 << 20);
      for (;;) {
        const bool all_sent = *writer_done_;
        const ssize_t n = recv(reader_, message.data(), message.size(), MSG_DONTWAIT);
        if (n > 0) {
          text.append(message.data(), static_cast<std::size_t>(n));
        } else if (n == 0 || all_sent) {
          break;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    } else
#else
    if (kind_ == input_kind::unbuffered_file || kind_ == input_kind::overlapped_file) {
      // Such a handle refuses a plain read: what stays is what follows its file pointer.
      LARGE_INTEGER at{};
      const LARGE_INTEGER here{};
      SetFilePointerEx(reader_, here, &at, FILE_CURRENT);
      text =
          text_.substr(std::min<std::size_t>(static_cast<std::size_t>(at.QuadPart), text_.size()));
    } else if (kind_ == input_kind::message_pipe || kind_ == input_kind::message_pipe_as_bytes) {
      // A message per read, up to the empty one.
      DWORD mode = PIPE_READMODE_MESSAGE;
      SetNamedPipeHandleState(reader_, &mode, nullptr, nullptr);
      std::vector<char> message(1 << 20);
      DWORD n = 0;
      while (ReadFile(reader_, message.data(), static_cast<DWORD>(message.size()), &n, nullptr) &&
             n > 0) {
        text.append(message.data(), n);
      }
    } else
#endif
    {
      text = read_to_end(reader_);
    }
    if (writer_.joinable()) writer_.join();
    return text;
  }

 private:
#if defined(_WIN32)
  static inline const native_handle closed = nullptr;
  struct terminal {};
#else
  static constexpr native_handle closed = -1;
#endif
  input_kind kind_;
  std::string text_;  // what an unbuffered or overlapped file holds
  std::unique_ptr<terminal> terminal_;
  std::shared_ptr<std::atomic<bool>> writer_done_ = std::make_shared<std::atomic<bool>>(false);
  native_handle reader_ = closed;
  std::thread writer_;
};
