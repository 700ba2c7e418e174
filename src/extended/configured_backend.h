// Picks the extended type the program computes in, as configured: the x87's own
// `long double`, or an emulation of the same 80-bit format on MPFR where there is no x87.
#pragma once

#if defined(STEPHENSEN_EXTENDED_EMULATED)
#include "extended/emulated_mpfr.h"
using extended = emulated_extended;
// The emulation keeps no state in the hardware; only the double rounding mode matters.
inline void reset_floating_point() { round_doubles_to_nearest(); }
#else
#include "extended/native_x87.h"
using extended = native_extended;
inline void reset_floating_point() { reset_x87(); }
#endif
