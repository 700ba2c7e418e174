// The x87 80-bit extended format emulated on GNU MPFR, for targets whose `long double`
// is something else. Results are bit for bit those of an x87 at 64-bit precision.
#pragma once

#include <cstdint>

#include "extended/interface.h"

// An extended value stored as the x87 stores it: a 64-bit significand with an explicit
// integer bit, and the sign above a 15-bit exponent biased by 16383.
struct emulated_extended {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;

  emulated_extended() = default;
  // Exact. A signalling NaN comes out quiet, as an x87 load makes it.
  emulated_extended(double v);  // NOLINT(google-explicit-constructor): mirrors long double
  emulated_extended(std::uint64_t significand_bits, std::uint16_t sign_exponent_bits)
      : significand(significand_bits), sign_exponent(sign_exponent_bits) {}
};

emulated_extended operator+(emulated_extended a, emulated_extended b);
emulated_extended operator-(emulated_extended a, emulated_extended b);
emulated_extended operator*(emulated_extended a, emulated_extended b);
emulated_extended operator/(emulated_extended a, emulated_extended b);

template <>
double to_double<emulated_extended>(emulated_extended v);
template <>
emulated_extended magnitude<emulated_extended>(emulated_extended v);
template <>
bool is_zero<emulated_extended>(emulated_extended v);

template <>
emulated_extended extended_sqrt<emulated_extended>(double v);

// Round to nearest for the double arithmetic and conversions around the emulation.
void round_doubles_to_nearest();
