// What standard output needs of each system (output_posix.cpp, output_windows.cpp). Private to
// the console library: output.h is what the rest of the program sees.
#pragma once

#include <cstddef>
#include <string_view>

namespace output_system {

// The platform's text-mode line end, which a line feed written to standard output becomes.
extern const std::string_view line_end;
// Writes all of it to standard output, waiting while the output is not ready. False when a
// write fails.
bool write_standard_output(const char* text, std::size_t size);

}  // namespace output_system
