// Extended arithmetic on the x87 itself: `long double` is the 80-bit format
// (64-bit significand, 15-bit exponent) wherever GCC or Clang target x86.
#pragma once

#include "extended/floating_point.h"
#include "extended/interface.h"

#if !STEPHENSEN_HAVE_X87
#error \
    "long double is not the x87 80-bit format on this target; build with STEPHENSEN_EXTENDED=emulated"
#endif

using native_extended = long double;

// x87 stores round to the destination format, so this is the second rounding
// (64 -> 53 bits) of a value that was already rounded to extended.
template <>
inline double to_double<native_extended>(native_extended v) {
  return static_cast<double>(v);
}

template <>
inline native_extended magnitude<native_extended>(native_extended v) {
  return __builtin_fabsl(v);
}

template <>
inline bool is_zero<native_extended>(native_extended v) {
  return v == 0;
}

// fsqrt of a double operand at 64-bit precision: the root rounded once to
// extended and handed back without a rounding to double. A negative operand
// gives the default NaN (sign bit set), -0 gives -0.
template <>
inline native_extended extended_sqrt<native_extended>(double v) {
  return __builtin_sqrtl(v);
}

// Sets the x87 control word (64-bit precision, round to nearest, all exceptions masked) and
// the SSE control register (round to nearest, masked, no flush to zero).
void reset_x87();
