// How each system's console file reads an input: as one of several ways, each a type of its
// own that keeps its state and its steps together, held in a std::variant and visited, so that
// a way missing a step does not compile. Private to the console library.
//   look(input, into, size)     what comes next, as console_system::look; or cannot_look
//   take(input, looked, count)  as console_system::take
//   give_back(input, untaken)   what may be left of the untaken bytes, at the end
//   fallback                    the way to read on in where the look cannot be made
#pragma once

#include <cstddef>
#include <type_traits>
#include <variant>

namespace console_ways {

// What a way's look answers when it cannot look into this input at all: the input is then read
// the way's fallback way from now on.
struct cannot_look {};
using look_answer = std::variant<std::size_t, cannot_look>;

// An input and the way it is read now, one of those `Ways` (a std::variant of them) can hold.
template <class Handle, class Ways>
struct reading {
  Handle input;
  Ways how;

  std::size_t look(char* into, std::size_t size) {
    for (;;) {
      const look_answer answer =
          std::visit([&](auto& current) { return current.look(input, into, size); }, how);
      if (const std::size_t* count = std::get_if<std::size_t>(&answer)) return *count;
      // This way cannot look here: its fallback reads from now on, beginning with this look.
      how = std::visit(
          [](auto& current) -> Ways {
            return typename std::decay_t<decltype(current)>::fallback{};
          },
          how);
    }
  }
  bool take(const char* looked, std::size_t count) {
    return std::visit([&](auto& current) { return current.take(input, looked, count); }, how);
  }
  void give_back(std::size_t untaken) {
    std::visit([&](auto& current) { current.give_back(input, untaken); }, how);
  }
};

}  // namespace console_ways
