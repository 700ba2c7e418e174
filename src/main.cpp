// The console dialogue: prompt, read the first guess, solve, write root and residual.
#include <cstdio>
#include <limits>

#include "first_guess.h"
#include "platform/console.h"
#include "stephensen.h"

namespace {
// Set before main, and never again: every result depends on this state.
const bool floating_point_ready = (reset_floating_point(), true);

constexpr char prompt[] = " first guess for the root value : ";
}  // namespace

int main() {
  static_cast<void>(floating_point_ready);
  ignore_failed_write_signals();
  std::fputs(prompt, stdout);
  // A failed read leaves a quiet NaN, so the answer shows nan instead of a made-up root.
  const double xa =
      read_first_guess(stdin, stdout).value_or(std::numeric_limits<double>::quiet_NaN());
  const double r = stephensen(xa);
  // g(r) at the root's own precision minus r, rounded to double once.
  const double residual = to_double(func(r) - extended{r});
  std::printf("root value : =%gfr=%g", r, residual);
  return 0;
}
