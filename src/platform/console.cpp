// Standard input, as every system has it: read through the way its system chose for it
// (console_system.h).
#include "platform/console.h"

#include <cassert>
#include <new>
#include <variant>

#include "platform/console_system.h"
#include "platform/output.h"
#if defined(_WIN32)
#include "platform/console_windows.h"
#else
#include "platform/console_posix.h"
#endif

namespace {
using console_system::way_of_reading;

// What the console asks of a way, whatever the way: its look, its take where it takes with a
// check, its end where it has one, and the way that reads on without a look.
template <class Way>
bool take_from(Way& way, const char* looked, std::size_t count) {
  if constexpr (console_system::has_take<Way>::value) {
    return way.take(looked, count);
  } else {
    return true;  // taken already by the look
  }
}

// At the end: what was not taken goes back, or the typed line the number ended in goes whole.
template <class Way>
void end_of_reading(Way& way, std::size_t untaken) {
  if constexpr (console_system::has_give_back<Way>::value) way.give_back(untaken);
  if constexpr (console_system::reads_typed_lines<Way>::value) way.read_on_to_the_line_end();
}

template <class Way>
way_of_reading without_a_look(const Way& way) {
  return console_system::way_reading<typename Way::without_a_look>(way.input);
}
}  // namespace

struct console_input::state {
  native_handle input;
  way_of_reading way;  // how `input` is read now
  std::unique_ptr<char[]> seen{new char[look_size]};
  std::size_t begin = 0, end = 0;  // seen[begin, end) is looked at but not taken
  bool failed = false;             // what was looked at went from under us, or memory ran out
};

console_input::native_handle console_input::standard() { return console_system::standard_input(); }

console_input::console_input(native_handle input)
    : state_(new state{input, console_system::way_of(input)}) {}

console_input::~console_input() {
  // After a failure nothing of what was seen is ours to give back: a failed take, like a look
  // without memory, leaves nothing seen and not taken.
  const std::size_t untaken = state_->end - state_->begin;
  std::visit([untaken](auto& way) { end_of_reading(way, untaken); }, state_->way);
}

std::string_view console_input::look() {
  state& s = *state_;
  if (s.begin == s.end && !s.failed) {
    // The prompt must be out before we may wait for input, also on a pipe.
    flush_output();
    s.begin = s.end = 0;
    try {
      for (;;) {
        const console_system::look_answer answer =
            std::visit([&s](auto& way) { return way.look(s.seen.get(), look_size); }, s.way);
        if (answer) {
          s.end = *answer;
          break;
        }
        // This way cannot look into this input: the one without a look reads from now on,
        // beginning with this look.
        s.way = std::visit([](const auto& way) { return without_a_look(way); }, s.way);
      }
    } catch (const std::bad_alloc&) {
      // No memory for a message as long as this one: the field fails, as at a second reader.
      s.failed = true;
    }
  }
  return {s.seen.get() + s.begin, s.end - s.begin};
}

bool console_input::take(std::size_t count) {
  state& s = *state_;
  if (s.failed) return false;
  assert(count <= s.end - s.begin && "the reader takes no more than it was shown");
  if (count == 0) return true;
  bool taken = false;
  try {
    taken =
        std::visit([&](auto& way) { return take_from(way, s.seen.get() + s.begin, count); }, s.way);
  } catch (const std::bad_alloc&) {
    // No memory to take them with: they are not ours, as where they are gone.
  }
  if (taken) {
    s.begin += count;
    return true;
  }
  // Gone from under us (another reader of the input): our input ends here.
  s.begin = s.end;
  s.failed = true;
  return false;
}

bool console_input::failed() const { return state_->failed; }
