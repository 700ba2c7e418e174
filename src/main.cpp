// The console dialogue: prompt, read the first guess, solve, write root and residual.
#include <cstdio>
#include <limits>

#include "first_guess.h"
#include "platform/console.h"
#include "platform/output.h"
#include "stephensen.h"

namespace {
// Set before main, and kept: every result depends on this state. Only the reader's
// conversion changes it, for itself, and puts it back before the solver runs.
const bool floating_point_ready = (reset_floating_point(), true);

constexpr char prompt[] = " first guess for the root value : ";

// A failed read leaves a quiet NaN, so the answer shows nan instead of a made-up root. What
// follows the number stays in standard input once this returns.
double read_guess() {
  console_input standard_input;
  return read_first_guess(standard_input).value_or(std::numeric_limits<double>::quiet_NaN());
}
}  // namespace

int main() {
  static_cast<void>(floating_point_ready);
  ignore_failed_write_signals();
  write_output(prompt);
  const double xa = read_guess();
  const double r = stephensen(xa);
  // g(r) at the root's own precision minus r, rounded to double once.
  const double residual = to_double(func(r) - extended{r});
  // "%g" of any double takes at most 13 characters ("-1.79769e+308").
  char result[64];
  const int length = std::snprintf(result, sizeof result, "root value : =%gfr=%g", r, residual);
  write_output({result, static_cast<std::size_t>(length)});
  flush_output();
  return 0;
}
