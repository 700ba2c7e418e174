// Standard output through a buffer of our own, as every system has it; each system's file
// writes it out.
#include "platform/output.h"

#include <cstddef>

#include "platform/output_system.h"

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
    buffer_text(output_system::line_end);
    text.remove_prefix(line_feed + 1);
  }
  buffer_text(text);
}

void flush_output() {
  // Once a write has failed, every later one is skipped.
  if (!output.failed && output.used > 0) {
    output.failed = !output_system::write_standard_output(output.buffer, output.used);
  }
  output.used = 0;
}
