// The iteration function and Steffensen's loop, written once over any extended backend X
// (see extended/interface.h): every operation below is one rounding to the 80-bit format,
// and a value becomes a double only where it is stored in a double.
#pragma once

#include "extended/interface.h"

namespace stephensen_loop {

// Every constant is the double nearest its decimal value.
constexpr double g_numerator = 5;
constexpr double g_shift = 1;
constexpr double stopping_criterion = 1e-06;
constexpr double first_error_factor = 1.1;
constexpr double x1_coefficient = -2;
constexpr double error_scale = 100;  // ea is 100 x the absolute change, not a relative error
constexpr int pass_limit = 100;

// How a run ends: the x of its last pass, and how many passes it made.
struct outcome {
  double root;
  int passes;
};

template <class X>
X func(double x) {
  const X s = X{x} + X{g_shift};
  // x = -1 gives +inf, x < -1 a negative quotient, x = +inf gives 0 and x = -inf gives -0.
  const X t = X{g_numerator} / s;
  // The quotient is rounded to double as the root's argument; the root itself is not.
  return extended_sqrt<X>(to_double(t));
}

template <class X>
outcome solve(double x0, X (*g)(double)) {
  const int maxit = pass_limit;
  int iter = 0;
  const double es = stopping_criterion;
  // Stored as the double nearest 1.1e-06, above es, so the first pass always runs.
  double ea = to_double(X{es} * X{first_error_factor});
  // The method's set-up has x = 0; since the first pass always runs, it is never returned.
  double x = 0;

  // Ordered comparison: a NaN error ends the loop, +inf continues it.
  while (iter < maxit && ea > es) {
    const double x1 = to_double(g(x0));
    const double x2 = to_double(g(x1));
    const X d = X{x1} - X{x0};
    // Kept at 64 bits: in extended it cannot overflow for finite doubles.
    const X numerator = d * d;
    // Left to right: -2 * x1 is exact, then + x2, then + x0, each rounded to extended.
    const X denominator = X{x1_coefficient} * X{x1} + X{x2} + X{x0};
    // A zero denominator means the two steps did not bend: on the fixed point itself
    // x2 == x1 == x0, where x0 - 0/0 would throw the root away as NaN, and likewise where
    // the two steps are equal and non-zero (x1 - x0 == x2 - x1). Take the plain step x2
    // instead; on a fixed point it moves nothing, so ea becomes 0 and the loop ends.
    x = is_zero(denominator) ? x2 : to_double(X{x0} - numerator / denominator);
    ea = to_double(X{error_scale} * magnitude(X{x} - X{x0}));
    x0 = x;
    ++iter;
  }
  return {x, iter};
}

}  // namespace stephensen_loop
