// What the console needs of the operating system, written once for POSIX systems
// (console_posix.cpp) and once for Windows (console_windows.cpp). Each decides alone how a
// kind of input is read so that it gives up no more than the caller takes; the caller only
// holds the bytes it was shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console_system {

// A file descriptor on POSIX systems, a HANDLE on Windows.
using handle = std::intptr_t;

handle standard_input();

// One input, as this system reads it.
struct source;

source* open(handle input);
// Up to `size` bytes of what comes next, copied into `into`, waiting for the first while the
// input is slow or non-blocking: at least one, unless the input has ended or cannot be read.
// They count as taken only once take() says so.
std::size_t look(source& s, char* into, std::size_t size);
// Takes the next `count` of the bytes that the last look copied to `looked`. False when they
// are gone from the input (another reader took them first): the input has ended for us.
bool take(source& s, char* looked, std::size_t count);
// Leaves in the input the last `untaken` bytes that the looks copied and nothing took, as far
// as the input allows, and frees the source.
void close(source* s, std::size_t untaken);

// The platform's text-mode line end, which a line feed written to standard output becomes.
extern const std::string_view line_end;
// Writes all of it to standard output, waiting while the output is not ready. False when a
// write fails.
bool write_standard_output(const char* text, std::size_t size);

}  // namespace console_system
