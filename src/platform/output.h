// The program's standard output, through a small buffer of our own, delivered whenever it can
// be. What differs per system lives in output_posix.cpp and output_windows.cpp.
#pragma once

#include <string_view>

// A write that fails must not kill us: on POSIX systems a reader that closes the pipe raises
// SIGPIPE, a write past the file-size limit (ulimit -f) raises SIGXFSZ. Ignored, each just
// fails the write, as a full disk does, and the run still ends with 0.
void ignore_failed_write_signals();

// Text goes out in the platform's text mode (a line feed as CR LF on Windows). A write that
// finds the output not ready (a full non-blocking pipe, a stopped terminal) waits and goes on
// where it stopped; one that fails (a closed reader, a full disk, the file-size limit, a
// closed descriptor) leaves standard output failed, and every later write is skipped without a
// word.
void write_output(std::string_view text);
// Delivers everything written so far.
void flush_output();
