// What a backend of the extended type provides. For a backend type X:
//   X{d}                  the double d, exactly
//   a + b, a - b, a * b, a / b
//                         each rounded once to the 80-bit format (64-bit significand,
//                         15-bit exponent, gradual underflow, ties to even); an invalid
//                         operation gives the default NaN (sign set), a NaN operand is
//                         returned as the x87 returns it
//   to_double(a)          rounded once more, to the nearest double
//   magnitude(a)          a with its sign bit cleared
//   is_zero(a)            a == 0
//   extended_sqrt<X>(d)   the square root of the double d, rounded once to 64 bits
// Each backend specialises the four templates below for its type, so code written over X
// finds them the same way for a class and for long double.
#pragma once

// Compiled only under the program's floating-point policy, whose guards sit there.
#include "extended/floating_point.h"

template <class X>
X extended_sqrt(double v);
template <class X>
double to_double(X v);
template <class X>
X magnitude(X v);
template <class X>
bool is_zero(X v);
