#include "platform/console.h"

#include <algorithm>

#include "platform/console_system.h"

struct console_input::state {
  console_system::source* source;
  std::unique_ptr<char[]> seen{new char[look_size]};
  std::size_t begin = 0, end = 0;  // seen[begin, end) is looked at but not taken
  bool ended = false;              // what was looked at went from under us
};

console_input::native_handle console_input::standard() { return console_system::standard_input(); }

console_input::console_input(native_handle input)
    : state_(new state{console_system::open_source(input)}) {}

console_input::~console_input() {
  // After a failed take nothing of what was seen is ours to give back.
  const std::size_t untaken = state_->ended ? 0 : state_->end - state_->begin;
  console_system::close_source(state_->source, untaken);
}

std::string_view console_input::look() {
  state& s = *state_;
  if (s.begin == s.end && !s.ended) {
    // The prompt must be out before we may wait for input, also on a pipe.
    flush_output();
    s.begin = 0;
    s.end = console_system::look(*s.source, s.seen.get(), look_size);
  }
  return {s.seen.get() + s.begin, s.end - s.begin};
}

bool console_input::take(std::size_t count) {
  state& s = *state_;
  if (s.ended) return false;
  count = std::min(count, s.end - s.begin);
  if (count == 0) return true;
  if (console_system::take(*s.source, s.seen.get() + s.begin, count)) {
    s.begin += count;
    return true;
  }
  // Gone from under us (another reader of the input): our input ends here.
  s.begin = s.end;
  s.ended = true;
  return false;
}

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
