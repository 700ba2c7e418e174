// What the console needs of the operating system, and the shape every way of reading an input
// has. Private to the console library: console.h is what the rest of the program sees. Each
// system (console_posix.h and .cpp, console_windows.h and .cpp) defines its ways, each a type
// that keeps its state and its steps together, and chooses one per input; console.cpp holds
// the way chosen and calls it directly.
//
// A way is a type with
//   input                the handle it reads;
//   look(into, size)     up to `size` bytes of what comes next, copied into `into`, waiting for
//                        the first while the input is slow: at least one, unless the input has
//                        ended or cannot be read. Nothing at all (no count) when this way
//                        cannot look into this input: its `without_a_look` reads on;
//   without_a_look       the type of the way that reads on where this one's look cannot be
//                        made (the way itself where its look always answers);
// and, where the way looks without taking (where what a look hands out is not taken from the
// input already, nor, for a file, ours to use with the offset set back at the end),
//   take(looked, count)  which takes from the input the next `count` of the bytes the looks
//                        copied out (the first at `looked`) and checks that they are what was
//                        looked at. False when they are not: another reader took them first.
//                        It never waits for bytes to come (but where the system cannot tell
//                        what is there without reading: console_posix.cpp, and a Windows pipe
//                        emptied by another reader between its count and its read:
//                        console_windows.cpp);
// (a way without one has nothing to take or check after its look); and may have
//   give_back(untaken)   which leaves in the input the last `untaken` bytes looked at and not
//                        taken, as far as the input allows; once, at the end;
//   read_on_to_the_line_end()
//                        which, where the input is a typed line (a terminal's, a console's),
//                        reads on to the end of the line the number ended in, so that the rest
//                        of that line goes with it and never reaches the shell; once, at the
//                        end.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/console.h"

namespace console_system {

using handle = console_input::native_handle;

// A look's answer: how many bytes it copied, or nothing where it cannot look at all.
using look_answer = std::optional<std::size_t>;

// The input a way reads.
template <class Native>
struct way_on {
  Native input{};
};

// A way of type `Way` on `input`.
template <class Way, class Native>
Way way_reading(Native input) {
  Way way{};
  way.input = input;
  return way;
}

// Whether `Way` has a take (it looks without taking), a give-back of its own, a line to read
// on to its end.
template <class Way, class = void>
struct has_take : std::false_type {};
template <class Way>
struct has_take<Way, std::void_t<decltype(std::declval<Way&>().take(nullptr, std::size_t{}))>>
    : std::true_type {};
template <class Way, class = void>
struct has_give_back : std::false_type {};
template <class Way>
struct has_give_back<Way, std::void_t<decltype(std::declval<Way&>().give_back(std::size_t{}))>>
    : std::true_type {};
template <class Way, class = void>
struct reads_typed_lines : std::false_type {};
template <class Way>
struct reads_typed_lines<Way, std::void_t<decltype(std::declval<Way&>().read_on_to_the_line_end())>>
    : std::true_type {};

// Taking what was looked at, and checking it, needs room for what it takes: kept with the way
// that takes, allocated at its first take (a look's worth at most), never on the stack.
struct take_room {
  std::vector<char> taken;
};

// Takes `count` bytes by `call`, a piece at a time, into `room`, and checks each piece against
// `looked`: false at the first byte that differs or is gone. `call(into, size)` takes up to
// `size` bytes without waiting for more to come and answers how many, 0 or less where none
// could be had (gone, the end, an error).
template <class Call>
bool take_checked(take_room& room, const char* looked, std::size_t count, Call call) {
  // Room for a whole look, so that a take of what one look showed is one call and one check.
  room.taken.resize(std::min(count, console_input::look_size));
  while (count > 0) {
    const auto got = call(room.taken.data(), std::min(count, room.taken.size()));
    if (got <= 0) return false;
    const auto taken = static_cast<std::size_t>(got);
    if (std::memcmp(room.taken.data(), looked, taken) != 0) return false;
    looked += taken;
    count -= taken;
  }
  return true;
}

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
  void hold(std::size_t length) {
    assert(length <= bytes_.size() && "a message is no longer than the room it was read into");
    bytes_.resize(length);
  }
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

// A message input, read as the messages come: a message is looked at whole (`Messages::look`
// into the held message), handed out a look at a time, and taken whole, once, as soon as any
// of it is used, after a second look that it is still the one looked at (`Messages::receive`).
// The next message stays. An empty message ends the input and goes, where it can be taken
// without waiting. `Messages` is the system's: POSIX sockets, Windows message pipes.
template <class Messages>
struct message_way : way_on<typename Messages::native> {
  using native = typename Messages::native;
  held_message message;
  bool received = false;  // `message` has been received: it goes, used or not

  look_answer look(char* into, std::size_t size) {
    if (message.all_handed_out()) {
      // Messages::look: the message's length, 0 at the end, nothing where it cannot look.
      const look_answer got = Messages::look(this->input, message, size);
      if (!got) return std::nullopt;
      received = false;
      if (*got == 0) {
        // An empty message ends the input, and was used so: it goes.
        Messages::receive_empty(this->input);
        return std::size_t{0};
      }
    }
    return message.hand_out(into, size);
  }

  // The message looked at goes whole as soon as any of it is used; later takes from it are of
  // bytes received already.
  bool take(const char*, std::size_t) {
    if (received) return true;
    received = true;
    return Messages::receive(this->input, message.bytes());
  }
};

// From each system's file:
handle standard_input();

}  // namespace console_system
