// Fuzzes the MPFR emulation against the x87 itself: a case of the reference vectors (an
// operation or a solver run) is built from the fuzzer's bytes, both backends evaluate it
// with the same evaluator that writes and checks the vectors, and any difference traps.
//   byte 0        the kind: + - * /, load, to_double, sqrt, func, solve
//   bytes 1-10    operand a: significand (8 bytes) then sign and exponent (2), little-endian
//   bytes 11-20   operand b; a double operand is the first 8 bytes of a
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reference_vectors.h"

namespace {

const char* const kinds[] = {"add",       "sub",  "mul",  "div",  "load",
                             "to_double", "sqrt", "func", "solve"};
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  reset_x87();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + 2 * operand_size) return 0;
  const std::string kind = kinds[data[0] % (sizeof kinds / sizeof kinds[0])];
  std::vector<std::string> inputs;
  if (reference::input_count(kind) == 2) {
    inputs = {reference::text(canonical_operand(data + 1)),
              reference::text(canonical_operand(data + 1 + operand_size))};
  } else if (kind == "to_double") {
    inputs = {reference::text(canonical_operand(data + 1))};
  } else {
    double d;
    std::memcpy(&d, data + 1, sizeof d);
    inputs = {reference::text(d)};
  }

  const std::string native = reference::evaluate<native_extended>(kind, inputs);
  const std::string emulated = reference::evaluate<emulated_extended>(kind, inputs);
  if (native != emulated) {
    std::fprintf(stderr, "%s", kind.c_str());
    for (const std::string& in : inputs) std::fprintf(stderr, " %s", in.c_str());
    std::fprintf(stderr, ": x87 %s, emulation %s\n", native.c_str(), emulated.c_str());
    __builtin_trap();
  }
  return 0;
}
