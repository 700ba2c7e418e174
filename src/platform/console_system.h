// What the console needs of the operating system, written once for POSIX systems
// (console_posix.cpp) and once for Windows (console_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console_system {

// A file descriptor on POSIX systems, a HANDLE on Windows.
using handle = std::intptr_t;

// How an input is read so that it gives up no more than the caller takes.
enum class way {
  read_and_give_back,  // a regular file: read ahead, then set the offset back
  look_into_pipe,      // a pipe: copy what it holds without taking it, then take what was used
  look_into_socket,    // a stream socket: the same with recv(MSG_PEEK)
  read_line,           // a terminal: one read is one line, and the line goes with the number
  one_at_a_time,       // anything else: a byte per read, the one after the number included
};

// One input, as the system reads it.
struct source {
  handle input;
  way how;
  int copy[2] = {-1, -1};  // Linux: a pipe of our own that tee(2) copies the input pipe into
};

handle standard_input();
source open(handle input);
void close(source& s);

// Up to `size` bytes taken from the input, waiting for the first while the input is slow or
// non-blocking: at least one, unless the input has ended or cannot be read.
std::size_t take(source& s, char* into, std::size_t size);
// The same, but what a look_into_* source gives stays in the input. A source that turns out
// not to allow a look is read one_at_a_time from then on, and that byte is taken.
std::size_t look(source& s, char* into, std::size_t size);
// Sets a read_and_give_back source's offset back by `count` bytes.
void give_back(source& s, std::size_t count);

// The platform's text-mode line end, which a line feed written to standard output becomes.
extern const std::string_view line_end;
// Writes all of it to standard output, waiting while the output is not ready. False when a
// write fails.
bool write_standard_output(const char* text, std::size_t size);

}  // namespace console_system
