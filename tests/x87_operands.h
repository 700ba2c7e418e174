// Extended operands as raw x87 bit patterns, drawn from every class of value, for the
// tests that hold a backend to the x87 itself. Only where the x87 is native.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>

#include "extended/native_x87.h"
#include "x87_bits.h"

// The x87 keeps the significand in the low eight bytes and the sign and exponent in
// the next two (little-endian x86).
inline long double to_native(operand v) {
  long double x = 0;
  std::memcpy(&x, &v.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&x) + 8, &v.sign_exponent, 2);
  return x;
}

inline operand from_native(long double x) {
  operand v;
  std::memcpy(&v.significand, &x, 8);
  std::memcpy(&v.sign_exponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return v;
}

// Only mt19937_64's raw output and integer arithmetic, which the standard fixes: the same
// seed gives the same operands with every compiler and standard library.
inline operand random_operand(std::mt19937_64& random) {
  const auto sign = static_cast<std::uint16_t>(random() & 1 ? 0x8000 : 0);
  const std::uint64_t bits64 = random();
  const auto with = [sign](std::uint64_t significand, unsigned exponent) {
    return operand{significand, static_cast<std::uint16_t>(sign | exponent)};
  };
  switch (random() % 13) {
    case 0:  // any normal value
      return with(x87_integer_bit | bits64, static_cast<unsigned>(1 + random() % 0x7ffe));
    case 1:  // near the top of the range, where sums and products overflow
      return with(x87_integer_bit | bits64, 0x7ffe - random() % 64);
    case 2:  // near the bottom, where results become subnormal
      return with(x87_integer_bit | bits64, 1 + random() % 64);
    case 3:  // subnormal
      return with((bits64 & ~x87_integer_bit) >> (random() % 63), 0);
    case 4:
      return with(0, 0);
    case 5:
      return with(x87_integer_bit, 0x7fff);  // infinity
    case 6:  // quiet NaN with a payload; few payload bits, so that ties happen
      return with(x87_integer_bit | x87_quiet_bit | (bits64 & 3), 0x7fff);
    case 12:  // signalling NaN: quiet bit clear, a payload of 1 or 3
      return with(x87_integer_bit | 1 | (bits64 & 2), 0x7fff);
    case 7:  // short significands: exact results and exact cancellations
      return with(x87_integer_bit | (bits64 & (std::uint64_t{0xff} << 55)), 16383 + random() % 8);
    case 8: {  // a double, as the solver feeds them
      double d;
      std::memcpy(&d, &bits64, sizeof d);
      return from_native(d);
    }
    case 9:  // values of the size the solver meets
      return with(x87_integer_bit | bits64, 16383 - 64 + random() % 128);
    case 10:  // a short significand near the subnormal boundary: halfway cases when rounding
      return with(x87_integer_bit | (bits64 & (std::uint64_t{0xffff} << 48)),
                  static_cast<unsigned>(1 + random() % 3));
    default: {  // all-ones significands: carries out of the top when rounding
      // Two draws, in a fixed order: the order of evaluating arguments is the compiler's.
      const unsigned exponent = 16383 + random() % 4;
      return with(~std::uint64_t{0} << (random() % 12), exponent);
    }
  }
}
