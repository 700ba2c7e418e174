// Standard input and output, as every system has them: the input read through the way its
// system chose for it (console_system.h), the output through a buffer of our own.
#include "platform/console.h"

#include <algorithm>
#include <new>
#include <variant>

#include "platform/console_system.h"
#if defined(_WIN32)
#include "platform/console_windows.h"
#else
#include "platform/console_posix.h"
#endif

namespace {
using console_system::way_of_reading;

static_assert(console_system::each_way_takes_or_reads_as_it_looks(
                  static_cast<const way_of_reading*>(nullptr)),
              "every way either takes with a check or reads as it looks");

// What the console asks of a way, whatever the way: its look, its take where it takes with a
// check, its give-back where it has one, and the way that reads on without a look.
template <class Way>
bool take_from(Way& way, const char* looked, std::size_t count) {
  if constexpr (Way::reads_as_it_looks) {
    return true;  // taken already by the look
  } else {
    return way.take(looked, count);
  }
}

template <class Way>
void give_back_to(Way& way, std::size_t untaken) {
  if constexpr (console_system::has_give_back<Way>::value) way.give_back(untaken);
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
  std::visit([untaken](auto& way) { give_back_to(way, untaken); }, state_->way);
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
  // Defensive: the reader takes no more than it was shown.
  count = std::min(count, s.end - s.begin);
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

void ignore_failed_write_signals() { console_system::ignore_failed_write_signals(); }

namespace {
struct output_state {
  char buffer[512];
  std::size_t used = 0;
  bool failed = false;
};
output_state output;

void buffer_text(std::string_view text) {
  for (const char c : text) {
    if (output.used == sizeof output.buffer) flush_output();
    output.buffer[output.used++] = c;
  }
}
}  // namespace

void write_output(std::string_view text) {
  // Text mode: each line feed goes out as the platform's line end.
  for (std::size_t line_feed; (line_feed = text.find('\n')) != std::string_view::npos;) {
    buffer_text(text.substr(0, line_feed));
    buffer_text(console_system::line_end);
    text.remove_prefix(line_feed + 1);
  }
  buffer_text(text);
}

void flush_output() {
  // Once a write has failed, every later one is skipped.
  if (!output.failed && output.used > 0) {
    output.failed = !console_system::write_standard_output(output.buffer, output.used);
  }
  output.used = 0;
}
