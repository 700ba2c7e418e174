// The program's standard input, at the level of the operating system's own descriptors: taken
// exactly as far as the reader uses it. What differs per system lives in console_posix.cpp and
// console_windows.cpp; standard output is output.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// An input read only as far as the caller takes it. What comes after stays for whoever reads
// the input next, as far as the input allows: a regular file's offset is set back, a pipe or
// a stream socket is looked into before anything is taken from it. Some kinds give up more
// than was taken: a canonical terminal, whose line goes with the number read from it (the
// rest of a typed line must not reach the shell); a message socket or message pipe, whose
// message holding the number's end goes whole; and an input that can only be read a byte at a
// time, where the character after the number goes too. console_posix.cpp and
// console_windows.cpp say which kind is read how.
class console_input {
 public:
  // A file descriptor on POSIX systems, a HANDLE on Windows: the one handle type of the console.
  using native_handle = std::intptr_t;
  static native_handle standard();

  // One look takes at most this much: a larger look is no faster through a pipe, and would
  // only add to the program's memory.
  static constexpr std::size_t look_size = 16 * 1024;

  explicit console_input(native_handle input = standard());
  // Gives back what was seen but not taken, where the input allows it.
  ~console_input();
  console_input(const console_input&) = delete;
  console_input& operator=(const console_input&) = delete;

  // What comes next, not yet taken: at least one character, waiting for it where the input
  // is slow or non-blocking; empty at the end of the input or when it cannot be read. As a
  // stream tied to standard output does, it delivers what was written before it may wait.
  std::string_view look();
  // Takes the first `count` characters of what look() gave. False when they were gone from the
  // input before we took them (another reader of it took them first): then the input has
  // ended for us, and whatever was read from it must not be used.
  bool take(std::size_t count);
  // True once the input has failed us: a take found its bytes gone, or there was no memory for
  // what a look had to hold. Whatever was read from it must not be used.
  bool failed() const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};
