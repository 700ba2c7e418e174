// What the console needs of the operating system, and the shape every way of reading an input
// has. Private to the console library: console.h is what the rest of the program sees. Each
// system (console_posix.h and .cpp, console_windows.h and .cpp) defines its ways, each a type
// that keeps its state and its steps together, and chooses one per input; console.cpp holds
// the way chosen and calls it directly.
//
// A way's steps:
//   look(into, size)     up to `size` bytes of what comes next, copied into `into`, waiting for
//                        the first while the input is slow: at least one, unless the input has
//                        ended or cannot be read. Nothing at all (no count) when this way
//                        cannot look into this input: the system's way without a look reads on.
//   take(looked, count)  takes from the input the next `count` of the bytes the looks copied
//                        out (the first at `looked`) and checks that they are what was looked
//                        at. False when they are not: another reader took them first. Never
//                        waits once they are gone (but for a Windows pipe emptied by another
//                        reader between its count and its read: console_windows.cpp).
//   give_back(untaken)   leaves in the input the last `untaken` bytes looked at and not taken,
//                        as far as the input allows; once, at the end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace console_system {

using handle = console_input::native_handle;

// A look's answer: how many bytes it copied, or nothing where it cannot look at all.
using look_answer = std::optional<std::size_t>;

// The input a way reads, and the steps a way leaves to this when it reads as it looks: then
// what a look handed out was taken from the input already, and nothing is there to give back.
// A way that looks without taking hides them with its own.
template <class Native>
struct way_on {
  Native input;
  bool take(const char*, std::size_t) { return true; }
  void give_back(std::size_t) {}
};

// Taking what was looked at, and checking it, needs room for what it takes: kept with the way
// that takes, allocated at its first take (a look's worth at most), never on the stack.
struct take_room {
  std::vector<char> taken;
};

// A message held whole, and handed out a look at a time, so that a field is never cut where a
// message ends: the message sockets of POSIX systems and the message pipes of Windows.
class held_message {
 public:
  bool all_handed_out() const { return handed_out_ == bytes_.size(); }
  const std::vector<char>& bytes() const { return bytes_; }
  // Room for the next message (it may throw std::bad_alloc); then hold(length) keeps it.
  char* room(std::size_t size) {
    bytes_.resize(size);
    handed_out_ = 0;
    return bytes_.data();
  }
  void hold(std::size_t length) { bytes_.resize(std::min(length, bytes_.size())); }
  std::size_t hand_out(char* into, std::size_t size) {
    const std::size_t count = std::min(size, bytes_.size() - handed_out_);
    std::memcpy(into, bytes_.data() + handed_out_, count);
    handed_out_ += count;
    return count;
  }

 private:
  std::vector<char> bytes_;
  std::size_t handed_out_ = 0;
};

// From each system's file:
handle standard_input();
// The platform's text-mode line end, which a line feed written to standard output becomes.
extern const std::string_view line_end;
// Writes all of it to standard output, waiting while the output is not ready. False when a
// write fails.
bool write_standard_output(const char* text, std::size_t size);
// Makes a failed write fail, and only fail, where the system would otherwise raise a signal.
void ignore_failed_write_signals();

}  // namespace console_system

// The system's ways (a std::variant of them, `way_of_reading`), and how it chooses:
// way_of(input) the best way for this input, way_without_a_look(input, way) the one that reads
// on where that way's look cannot be made.
#if defined(_WIN32)
#include "platform/console_windows.h"
#else
#include "platform/console_posix.h"
#endif
