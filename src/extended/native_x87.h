// Extended arithmetic on the x87 itself: `long double` is the 80-bit format
// (64-bit significand, 15-bit exponent) wherever GCC or Clang target x86.
#pragma once

#include <cfloat>

#if !(defined(__i386__) || defined(__x86_64__)) || LDBL_MANT_DIG != 64 || LDBL_MAX_EXP != 16384
#error \
    "long double is not the x87 80-bit format on this target; build with STEPHENSEN_EXTENDED=emulated"
#endif

using extended = long double;

// x87 stores round to the destination format, so this is the second rounding
// (64 -> 53 bits) of a value that was already rounded to extended.
inline double to_double(extended v) { return static_cast<double>(v); }

inline extended magnitude(extended v) { return __builtin_fabsl(v); }

inline bool is_zero(extended v) { return v == 0; }

// fsqrt of a double operand at 64-bit precision: the root rounded once to
// extended and handed back without a rounding to double. A negative operand
// gives the default NaN (sign bit set), -0 gives -0.
inline extended extended_sqrt(double v) { return __builtin_sqrtl(v); }

// Round to nearest even, every exception masked, 64-bit significand, for the
// x87 and for SSE alike; nothing traps afterwards and no result is flushed to zero.
void reset_floating_point();
