// Standard input and output, as every system has them: the input read through the way its
// system chose for it (console_system.h), the output through a buffer of our own.
#include "platform/console.h"

#include <algorithm>
#include <new>
#include <variant>

#include "platform/console_system.h"

struct console_input::state {
  native_handle input;
  console_system::way_of_reading way;  // how `input` is read now
  std::unique_ptr<char[]> seen{new char[look_size]};
  std::size_t begin = 0, end = 0;  // seen[begin, end) is looked at but not taken
  bool failed = false;             // what was looked at went from under us, or memory ran out
};

console_input::native_handle console_input::standard() { return console_system::standard_input(); }

console_input::console_input(native_handle input)
    : state_(new state{input, console_system::way_of(input)}) {}

console_input::~console_input() {
  // After a failure nothing of what was seen is ours to give back.
  const std::size_t untaken = state_->failed ? 0 : state_->end - state_->begin;
  std::visit([untaken](auto& way) { way.give_back(untaken); }, state_->way);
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
        s.way = console_system::way_without_a_look(s.input, s.way);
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
  count = std::min(count, s.end - s.begin);
  if (count == 0) return true;
  bool taken = false;
  try {
    taken = std::visit([&](auto& way) { return way.take(s.seen.get() + s.begin, count); }, s.way);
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
