// The Windows API, included in one place with the same settings everywhere: without the rarely
// used parts (WIN32_LEAN_AND_MEAN), and without the min and max macros, which would hide
// std::min and std::max (NOMINMAX).
#pragma once

#if !defined(WIN32_LEAN_AND_MEAN)
#define WIN32_LEAN_AND_MEAN
#endif
#if !defined(NOMINMAX)
#define NOMINMAX
#endif
#include <windows.h>
