#include "platform/console.h"

#include <algorithm>

#include "platform/console_system.h"

namespace {
// One look takes at most this much. Enough for a whole terminal line (a terminal hands out at
// most one line per read, on Linux of at most 4096 bytes); a larger look is no faster through
// a pipe, and would only add to the program's memory.
constexpr std::size_t look_size = 16 * 1024;
}  // namespace

struct console_input::state {
  console_system::source source;
  std::unique_ptr<char[]> seen{new char[look_size]};
  std::size_t begin = 0, end = 0;  // seen[begin, end) is looked at but not taken
};

console_input::native_handle console_input::standard() { return console_system::standard_input(); }

console_input::console_input(native_handle input)
    : state_(new state{console_system::open(input)}) {}

console_input::~console_input() {
  state& s = *state_;
  if (s.source.how == console_system::way::read_and_give_back && s.end > s.begin) {
    console_system::give_back(s.source, s.end - s.begin);
  }
  console_system::close(s.source);
}

std::string_view console_input::look() {
  state& s = *state_;
  if (s.begin == s.end) {
    s.begin = 0;
    s.end = console_system::look(s.source, s.seen.get(), look_size);
  }
  return {s.seen.get() + s.begin, s.end - s.begin};
}

void console_input::take(std::size_t count) {
  state& s = *state_;
  count = std::min(count, s.end - s.begin);
  const console_system::way how = s.source.how;
  if (how == console_system::way::look_into_pipe || how == console_system::way::look_into_socket) {
    // Taken now from the input itself: the same bytes, read over themselves.
    for (char* into = s.seen.get() + s.begin; count > 0;) {
      const std::size_t got = console_system::take(s.source, into, count);
      if (got == 0) {
        // Gone from under us (another reader of the pipe) and the input ended: so does ours.
        s.begin = s.end;
        return;
      }
      into += got;
      count -= got;
      s.begin += got;
    }
  } else {
    s.begin += count;
  }
}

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
