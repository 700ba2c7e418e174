// What the console needs of the operating system, written once for POSIX systems
// (console_posix.cpp) and once for Windows (console_windows.cpp). Private to the console
// library: console.h is what the rest of the program sees. Each system decides alone how a
// kind of input is read so that it gives up no more than the caller takes; the caller only
// holds the bytes it was shown.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/console.h"

namespace console_system {

using handle = console_input::native_handle;

handle standard_input();

// One input, as this system reads it.
struct source;

source* open_source(handle input);
// Up to `size` bytes of what comes next, copied into `into`, waiting for the first while the
// input is slow or non-blocking: at least one, unless the input has ended or cannot be read.
// They count as taken only once take() says so.
std::size_t look(source& s, char* into, std::size_t size);
// Takes from the input the next `count` of the bytes that the looks copied out, the first of
// them at `looked`, and checks that what it took is what was looked at. False when it is not:
// another reader took them first, and what we took instead (if anything) is not ours to hand
// out. Never waits once the looked-at bytes are gone. After a false, nothing more may be
// looked at or taken: the input has ended for us.
bool take(source& s, const char* looked, std::size_t count);
// Leaves in the input the last `untaken` bytes that the looks copied and nothing took, as far
// as the input allows, and frees the source.
void close_source(source* s, std::size_t untaken);

// The platform's text-mode line end, which a line feed written to standard output becomes.
extern const std::string_view line_end;
// Writes all of it to standard output, waiting while the output is not ready. False when a
// write fails.
bool write_standard_output(const char* text, std::size_t size);
// Makes a failed write fail, and only fail, where the system would otherwise raise a signal.
void ignore_failed_write_signals();

}  // namespace console_system
