// Doubles compared as bit patterns: NaN sign and payload, and the sign of zero, count.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

inline std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

inline double from_bits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// A uniform double in [0, 1), exactly: 53 random bits (of a 64-bit generator such as
// mt19937_64) scaled by 2^-53.
template <class Random>
double unit(Random& random) {
  return static_cast<double>(random() >> 11) * 0x1p-53;
}

inline std::string describe(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (0x%016llx)", v, static_cast<unsigned long long>(bits(v)));
  return text;
}

// The double fixed point of g, 1.4334276638638197, and the double above it.
constexpr std::uint64_t root_bits = 0x3ff6ef51d897a0ebULL;
constexpr std::uint64_t root_above_bits = 0x3ff6ef51d897a0ecULL;
// The x87 default NaN as a double: sign set, exponent all ones, top fraction bit only.
constexpr std::uint64_t default_nan_bits = 0xfff8000000000000ULL;
