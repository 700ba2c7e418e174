// Fuzzes the MPFR emulation against the x87 itself: an operation and its operands come
// from the fuzzer's bytes, both backends compute it, and any difference in bits traps.
//   byte 0        the operation: + - * /, load, to_double, sqrt, func
//   bytes 1-10    operand a: significand (8 bytes) then sign and exponent (2), little-endian
//   bytes 11-20   operand b; a double operand is the first 8 bytes of a
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "extended/emulated_mpfr.h"
#include "extended/native_x87.h"
#include "stephensen_loop.h"
#include "x87_operands.h"

namespace {

enum class operation : std::uint8_t {
  add,
  subtract,
  multiply,
  divide,
  load,
  to_double,
  sqrt,
  func
};
constexpr int operation_count = 8;
constexpr std::size_t operand_size = 10;

std::uint64_t little_endian(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The x87 calls an encoding whose integer bit disagrees with its exponent (unnormals,
// pseudo-NaNs, pseudo-infinities, pseudo-denormals) unsupported or obsolete; no double
// and no result of an operation on doubles has one, so operands get the bit right.
operand canonical_operand(const std::uint8_t* p) {
  operand v{little_endian(p, 8), static_cast<std::uint16_t>(little_endian(p + 8, 2))};
  if ((v.sign_exponent & 0x7fff) != 0) {
    v.significand |= x87_integer_bit;
  } else {
    v.significand &= ~x87_integer_bit;
  }
  return v;
}

operand to_x87(emulated_extended e) { return {e.significand, e.sign_exponent}; }
emulated_extended to_emulated(operand v) { return {v.significand, v.sign_exponent}; }

std::uint64_t double_bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

void same(operand native, operand emulated, const char* what) {
  if (native.significand == emulated.significand && native.sign_exponent == emulated.sign_exponent)
    return;
  std::fprintf(stderr, "%s: x87 %s, emulation %s\n", what, describe(native).c_str(),
               describe(emulated).c_str());
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  reset_x87();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + 2 * operand_size) return 0;
  const auto op = static_cast<operation>(data[0] % operation_count);
  const operand a = canonical_operand(data + 1);
  const operand b = canonical_operand(data + 1 + operand_size);
  const long double na = to_native(a), nb = to_native(b);
  const emulated_extended ea = to_emulated(a), eb = to_emulated(b);
  double d;
  std::memcpy(&d, data + 1, sizeof d);

  switch (op) {
    case operation::add:
      same(from_native(na + nb), to_x87(ea + eb), "a + b");
      break;
    case operation::subtract:
      same(from_native(na - nb), to_x87(ea - eb), "a - b");
      break;
    case operation::multiply:
      same(from_native(na * nb), to_x87(ea * eb), "a * b");
      break;
    case operation::divide:
      same(from_native(na / nb), to_x87(ea / eb), "a / b");
      break;
    case operation::load:
      same(from_native(d), to_x87(emulated_extended{d}), "load of a double");
      break;
    case operation::to_double:
      if (double_bits(to_double(na)) != double_bits(to_double(ea))) {
        std::fprintf(stderr, "to_double of %s\n", describe(a).c_str());
        __builtin_trap();
      }
      break;
    case operation::sqrt:
      same(from_native(extended_sqrt<native_extended>(d)),
           to_x87(extended_sqrt<emulated_extended>(d)), "square root of a double");
      break;
    case operation::func:
      same(from_native(stephensen_loop::func<native_extended>(d)),
           to_x87(stephensen_loop::func<emulated_extended>(d)), "func");
      break;
  }
  return 0;
}
