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
#pragma once

template <class X>
X extended_sqrt(double v);
