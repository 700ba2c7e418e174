#include "stephensen.h"

#include <cstdio>

namespace {
// Every constant is the double nearest its decimal value.
constexpr double g_numerator = 5;
constexpr double g_shift = 1;
constexpr double stopping_criterion = 1e-06;
constexpr double first_error_factor = 1.1;
constexpr double x1_coefficient = -2;
constexpr double error_scale = 100;  // ea is 100 x the absolute change, not a relative error
constexpr int pass_limit = 100;

constexpr char limit_warning[] =
    "Maximum number of iteration is exceeded \n result might not be valid";
}  // namespace

extended func(double x) {
  const extended s = extended{x} + extended{g_shift};
  // x = -1 gives +inf, x < -1 a negative quotient, x = +inf gives 0 and x = -inf gives -0.
  const extended t = extended{g_numerator} / s;
  // The quotient is rounded to double as the root's argument; the root itself is not.
  return extended_sqrt(to_double(t));
}

double stephensen(double x0) { return stephensen_with(x0, func); }

double stephensen_with(double x0, iteration_function g) {
  const int maxit = pass_limit;
  int iter = 0;
  const double es = stopping_criterion;
  // Stored as the double nearest 1.1e-06, above es, so the first pass always runs.
  double ea = to_double(extended{es} * extended{first_error_factor});
  double x = 0;

  // Ordered comparison: a NaN error ends the loop, +inf continues it.
  while (iter < maxit && ea > es) {
    const double x1 = to_double(g(x0));
    const double x2 = to_double(g(x1));
    const extended d = extended{x1} - extended{x0};
    // Kept at 64 bits: in extended it cannot overflow for finite doubles.
    const extended numerator = d * d;
    // Left to right: -2 * x1 is exact, then + x2, then + x0, each rounded to extended.
    const extended denominator =
        extended{x1_coefficient} * extended{x1} + extended{x2} + extended{x0};
    // A zero denominator means the two steps did not bend: on the fixed point itself
    // x2 == x1 == x0, where x0 - 0/0 would throw the root away as NaN. Take the plain
    // step x2 instead; it moves nothing on a fixed point, so ea becomes 0 and the loop ends.
    x = is_zero(denominator) ? x2 : to_double(extended{x0} - numerator / denominator);
    ea = to_double(extended{error_scale} * magnitude(extended{x} - extended{x0}));
    x0 = x;
    ++iter;
  }
  // The counter alone decides: a 100th pass that met the stopping test still warns.
  if (iter >= maxit) std::fputs(limit_warning, stdout);
  return x;
}
