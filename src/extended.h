// The extended type the solver computes in, and the floating-point state it needs.
// Each backend provides: `extended` (constructible from double, with + - * / and ==),
// to_double, magnitude, is_zero, extended_sqrt and reset_floating_point.
#pragma once

#if defined(__FAST_MATH__)
#error "fast-math reorders and contracts the roundings that decide the results"
#endif

#include "extended/native_x87.h"
