// An 80-bit extended value as the x87 lays it out, whatever backend computed it: the sign
// above a 15-bit exponent, and a 64-bit significand with an explicit integer bit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct operand {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
};

constexpr std::uint64_t x87_integer_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t x87_quiet_bit = std::uint64_t{1} << 62;

inline std::string describe(operand v) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016llx", v.sign_exponent,
                static_cast<unsigned long long>(v.significand));
  return text;
}
