// The x87 and its MPFR emulation, side by side: the same solver outcomes and the same
// results of every operation, bit for bit, NaN sign and payload included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "bits.h"
#include "extended/emulated_mpfr.h"
#include "extended/native_x87.h"
#include "stephensen_loop.h"
#include "x87_operands.h"

namespace {

constexpr std::uint64_t seed = 20261215;

double native_solve(double x) {
  return stephensen_loop::solve<native_extended>(x, stephensen_loop::func<native_extended>).root;
}
double emulated_solve(double x) {
  return stephensen_loop::solve<emulated_extended>(x, stephensen_loop::func<emulated_extended>)
      .root;
}

class Differential : public ::testing::Test {
 protected:
  void SetUp() override { reset_x87(); }
  std::mt19937_64 random{seed};
};

TEST_F(Differential, SolverAgreesOnAMillionFirstGuesses) {
  constexpr int per_kind = 340000;
  std::uniform_real_distribution<double> near_root(-1.0, 100.0);
  std::uniform_real_distribution<double> decade(-8.0, 308.0);
  long checked = 0;
  for (int i = 0; i < per_kind; ++i) {
    const double guesses[] = {from_bits(random()), near_root(random),
                              std::pow(10.0, decade(random))};
    for (double guess : guesses) {
      const double native = native_solve(guess);
      const double emulated = emulated_solve(guess);
      ASSERT_EQ(bits(native), bits(emulated))
          << "seed " << seed << ", first guess " << describe(guess) << ": x87 " << describe(native)
          << ", emulation " << describe(emulated);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 3 * per_kind);
}

enum class op { add, subtract, multiply, divide };

TEST_F(Differential, OperationsAgreeOnRandomOperands) {
  constexpr int rounds = 300000;
  const char* names[] = {"+", "-", "*", "/"};
  for (int i = 0; i < rounds; ++i) {
    const operand a = random_operand(random);
    const operand b = random() % 4 == 0 ? a : random_operand(random);
    const long double na = to_native(a), nb = to_native(b);
    const emulated_extended ea{a.significand, a.sign_exponent}, eb{b.significand, b.sign_exponent};
    for (op o : {op::add, op::subtract, op::multiply, op::divide}) {
      long double n = 0;
      emulated_extended e;
      switch (o) {
        case op::add:
          n = na + nb, e = ea + eb;
          break;
        case op::subtract:
          n = na - nb, e = ea - eb;
          break;
        case op::multiply:
          n = na * nb, e = ea * eb;
          break;
        case op::divide:
          n = na / nb, e = ea / eb;
          break;
      }
      const operand native = from_native(n);
      ASSERT_TRUE(native.significand == e.significand && native.sign_exponent == e.sign_exponent)
          << "seed " << seed << ": " << describe(a) << " " << names[static_cast<int>(o)] << " "
          << describe(b) << ": x87 " << describe(native) << ", emulation "
          << describe(operand{e.significand, e.sign_exponent});
    }
    ASSERT_EQ(bits(to_double(na)), bits(to_double(ea)))
        << "seed " << seed << ": to double of " << describe(a);
    EXPECT_EQ(from_native(magnitude(na)).sign_exponent, magnitude(ea).sign_exponent);
    EXPECT_EQ(is_zero(na), is_zero(ea)) << describe(a);
  }
}

TEST_F(Differential, LoadAndSquareRootOfDoublesAgree) {
  constexpr int rounds = 300000;
  for (int i = 0; i < rounds; ++i) {
    // Every class of double, signalling NaNs and subnormals among them.
    const double d = from_bits(random());
    const operand native_load = from_native(static_cast<long double>(d));
    const emulated_extended emulated_load{d};
    ASSERT_TRUE(native_load.significand == emulated_load.significand &&
                native_load.sign_exponent == emulated_load.sign_exponent)
        << "seed " << seed << ": load of " << ::describe(d);
    const operand native_root = from_native(extended_sqrt<native_extended>(d));
    const emulated_extended emulated_root = extended_sqrt<emulated_extended>(d);
    ASSERT_TRUE(native_root.significand == emulated_root.significand &&
                native_root.sign_exponent == emulated_root.sign_exponent)
        << "seed " << seed << ": square root of " << ::describe(d);
  }
}

}  // namespace
