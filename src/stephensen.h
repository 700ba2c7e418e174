// Fixed point of g(x) = sqrt(5 / (x + 1)), the real root of x^3 + x^2 - 5 = 0,
// by Steffensen's method evaluated in the 80-bit extended format.
#pragma once

#include "extended/configured_backend.h"

// g(x), returned at the square root's own precision (not rounded to double).
extended func(double x);

// What the solver iterates: func, or a stand-in that drives the loop where g never goes.
using iteration_function = extended (*)(double);

// Steffensen's method from the first guess x0; writes a warning to standard
// output when it stops at the pass limit.
double stephensen(double x0, iteration_function g = func);
