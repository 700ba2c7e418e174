// The solver's outcomes as exact bit patterns, and the pass limit through the solver's own
// seam: stephensen() run over stand-ins for g that never settle.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "bits.h"
#include "extended/floating_point.h"
#include "platform/output.h"
#include "standard_inputs.h"
#include "stephensen.h"
#include "stephensen_loop.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

class FloatingPointState : public ::testing::Test {
 protected:
  void SetUp() override { reset_floating_point(); }
};

struct SolverCase {
  const char* name;
  double first_guess;
  int passes;
  std::uint64_t result;
};

// The first-guess table. Guesses marked "lands" used to end on NaN: a pass landed exactly on
// the fixed point while still moving, and the next pass divided 0 by 0. The ones marked
// "64-bit root" end on the double above the root when sqrt is rounded to double first.
const SolverCase solver_cases[] = {
    {"zero", 0.0, 4, root_bits},
    {"negative_zero", -0.0, 4, root_bits},
    {"one_and_a_half", 1.5, 3, root_bits},
    {"ten", 10.0, 4, root_bits},
    {"hundred", 100.0, 5, root_bits},
    {"minus_0_9_ends_above_root", -0.9, 5, root_above_bits},
    {"just_above_minus_one", -0.9999999999999999, 6, root_bits},
    {"minus_0_99", -0.99, 6, root_bits},
    {"one_and_a_quarter", 1.25, 4, root_bits},
    {"lands_1_2", 1.2, 4, root_bits},
    {"lands_10_27", 10.27, 5, root_bits},
    {"lands_1_64", 1.64, 4, root_bits},
    {"lands_minus_0_37", -0.37, 5, root_bits},
    {"lands_starts_on_root", 1.4334276638638197, 1, root_bits},
    {"starts_above_root", 1.4334276638638199, 1, root_bits},
    {"lands_root_plus_2e_8", 1.4334276838638198, 2, root_bits},
    {"64_bit_root_3_09", 3.09, 4, root_bits},
    {"64_bit_root_4_65", 4.65, 4, root_bits},
    // Huge guesses: the first pass leaves 0, +2^(e-63) or -2^(e-63); the last is below -1.
    {"1e30_jumps_to_minus_2_pow_36", 1e30, 2, default_nan_bits},
    {"1e154_jumps_to_minus_2_pow_448", 1e154, 2, default_nan_bits},
    {"1e200_jumps_to_zero", 1e200, 5, root_bits},
    {"1e300_jumps_to_minus_2_pow_933", 1e300, 2, default_nan_bits},
    {"largest_double_error_overflows", DBL_MAX, 5, root_bits},
    {"minus_one", -1.0, 1, default_nan_bits},
    {"minus_two", -2.0, 1, default_nan_bits},
    {"plus_infinity", inf, 1, default_nan_bits},
    {"minus_infinity", -inf, 1, default_nan_bits},
};

void PrintTo(const SolverCase& c, std::ostream* os) { *os << c.name; }

class SolverTable : public FloatingPointState, public ::testing::WithParamInterface<SolverCase> {};

TEST_P(SolverTable, EndsOnExactBitsAfterExactPasses) {
  const SolverCase& c = GetParam();
  const stephensen_loop::outcome run = stephensen_loop::solve<extended>(c.first_guess, func);
  EXPECT_EQ(bits(run.root), c.result) << describe(run.root);
  EXPECT_EQ(run.passes, c.passes);
  EXPECT_EQ(bits(stephensen(c.first_guess)), c.result);
}

INSTANTIATE_TEST_SUITE_P(FirstGuesses, SolverTable, ::testing::ValuesIn(solver_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(FloatingPointState, NoFirstGuessBetweenMinusOneAndHundredEndsOffTheRoot) {
  // Without the zero-denominator rule about one guess in thirty here ended on NaN.
  constexpr int steps = 200000;
  for (int i = 1; i < steps; ++i) {
    const double guess = -1.0 + 101.0 * i / steps;
    const std::uint64_t result = bits(stephensen(guess));
    ASSERT_TRUE(result == root_bits || result == root_above_bits)
        << "first guess " << describe(guess) << " ended on " << describe(from_bits(result));
  }
}

TEST_F(FloatingPointState, ResidualKeepsTheSquareRootAt64Bits) {
  const double root = from_bits(root_bits);
  // g(root) - root: 0 if the root came back rounded to double, 0x1.7fp-54 at 64 bits.
  EXPECT_EQ(bits(to_double(func(root) - extended{root})), 0x3c97f00000000000ULL);
}

struct FuncCase {
  const char* name;
  double x;
  std::uint64_t result;
};

const FuncCase func_cases[] = {
    {"minus_one_divides_by_zero", -1.0, bits(inf)},
    {"below_minus_one_is_default_nan", -2.0, default_nan_bits},
    {"plus_infinity_gives_plus_zero", inf, 0x0000000000000000ULL},
    {"minus_infinity_gives_root_of_minus_zero", -inf, 0x8000000000000000ULL},
    {"nan_passes_through_unchanged", from_bits(0x7ff8000000000123ULL), 0x7ff8000000000123ULL},
    {"four_gives_one", 4.0, bits(1.0)},
};

void PrintTo(const FuncCase& c, std::ostream* os) { *os << c.name; }

class FuncTable : public FloatingPointState, public ::testing::WithParamInterface<FuncCase> {};

TEST_P(FuncTable, SpecialValues) {
  const FuncCase& c = GetParam();
  const double g = to_double(func(c.x));
  EXPECT_EQ(bits(g), c.result) << describe(g);
}

INSTANTIATE_TEST_SUITE_P(Arguments, FuncTable, ::testing::ValuesIn(func_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

#if STEPHENSEN_HAVE_X87
// The x87 left at 53-bit precision (as some runtimes start it) rounds every intermediate
// like a double. The start-up reset must undo that; the emulation never looks at it.
TEST(FloatingPointReset, RestoresResultsAfterCallerLeft53BitPrecision) {
  x87::set_control_word(x87::double_nearest_masked);
#if defined(STEPHENSEN_EXTENDED_EMULATED)
  // The emulation does not depend on the x87 state at all.
  for (const SolverCase& c : solver_cases) {
    EXPECT_EQ(bits(stephensen(c.first_guess)), c.result) << c.name;
  }
#else
  // The state really matters: at 53 bits these guesses end elsewhere.
  EXPECT_EQ(bits(stephensen(1e154)), root_bits);
  EXPECT_EQ(bits(stephensen(1e300)), root_bits);
  EXPECT_EQ(bits(stephensen(3.09)), root_above_bits);
  EXPECT_EQ(bits(stephensen(4.65)), root_above_bits);
#endif

  reset_floating_point();
  for (const SolverCase& c : solver_cases) {
    EXPECT_EQ(bits(stephensen(c.first_guess)), c.result) << c.name;
  }
}
#endif

// Iteration functions that drive the loop to its pass limit. With g(x) = x + 1 every pass
// has a zero denominator and moves the iterate by 2 from 0 upwards; g(x) = x stops it.
extended step_up(double x) { return extended{x} + 1; }
extended step_up_until_198(double x) { return x < 198 ? extended{x} + 1 : extended{x}; }
extended step_up_until_196(double x) { return x < 196 ? extended{x} + 1 : extended{x}; }
extended step_up_then_nan(double x) {
  return x < 198 ? extended{x} + 1 : extended{std::numeric_limits<double>::quiet_NaN()};
}

constexpr char warning[] = "Maximum number of iteration is exceeded \n result might not be valid";

struct LimitCase {
  const char* name;
  iteration_function g;
  bool warns;
  double result;
};

const LimitCase limit_cases[] = {
    {"never_settles", step_up, true, 200},
    {"settles_on_pass_100", step_up_until_198, true, 198},
    {"settles_on_pass_99", step_up_until_196, false, 196},
    {"nan_on_pass_100", step_up_then_nan, true, std::numeric_limits<double>::quiet_NaN()},
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class PassLimit : public FloatingPointState, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(PassLimit, WarnsExactlyWhenTheCounterReachesTheLimit) {
  const LimitCase& c = GetParam();
  ::testing::internal::CaptureStdout();
  const double result = stephensen(0, c.g);
  flush_output();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, c.warns ? warning : "");
  EXPECT_EQ(bits(result), bits(c.result)) << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Runs, PassLimit, ::testing::ValuesIn(limit_cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(FloatingPointState, WarningSitsBetweenPromptAndResultOnTheSameStream) {
  ::testing::internal::CaptureStdout();
  write_output(prompt);
  stephensen(0, step_up);
  write_output("root value : =");
  flush_output();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            std::string(prompt) + warning + "root value : =");
}

#if defined(_WIN32)
// Standard output stays in text mode: on Windows the warning's line feed reaches the
// file as a carriage return and a line feed.
TEST_F(FloatingPointState, WarningLineEndIsCarriageReturnLineFeedOnWindows) {
  // A file of its own, read back byte for byte.
  const std::optional<std::string> bytes = standard_output_of([] {
    stephensen(0, step_up);
    flush_output();
  });
  ASSERT_TRUE(bytes) << "no temporary file";
  EXPECT_EQ(*bytes, "Maximum number of iteration is exceeded \r\n result might not be valid");
}
#endif

// Every library here is compiled to round each operation apart: a product and a sum are two
// roundings, never one fused multiply-add, which compilers make of a * b + c by default on a
// target that has one (GCC in its GNU modes, Apple's clang). Here the two differ: the product
// 1 - 2^-60 rounds to 1, and the sum to 0, where the fused operation gives -2^-60 exactly.
TEST(FloatModel, ProductAndSumAreRoundedApart) {
  volatile double a = 1 + 0x1p-30, b = 1 - 0x1p-30, c = -1;
  const double product_then_sum = a * b + c;
  EXPECT_EQ(bits(product_then_sum), bits(0.0)) << describe(product_then_sum);
}

}  // namespace
