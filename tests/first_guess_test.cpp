// The reader's grammar: what it takes as the first guess and what it leaves unread.
#include "first_guess.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bits.h"
#include "byte_runs.h"
#include "platform/console.h"
#include "standard_inputs.h"
#include "whole_field.h"

namespace {

struct ReadCase {
  std::string name;
  std::string input;
  std::optional<double> value;
  std::string unread;  // what follows the field: all of it stays in a file
};

struct ReadResult {
  std::optional<double> value;
  std::string unread;
};

// The kinds of input the reader meets, each of which must keep what follows the field as far
// as it can.
#if defined(_WIN32)
const input_kind input_kinds[] = {input_kind::file, input_kind::pipe};
#else
const input_kind input_kinds[] = {input_kind::file, input_kind::pipe, input_kind::socket,
                                  input_kind::datagram, input_kind::seqpacket};
#endif

// The reader on `input` as standard input of the given kind; then whatever it left there.
ReadResult read_from(const std::string& input, input_kind kind) {
  test_input source(kind, input);
  ReadResult result;
  {
    console_input in(source.program_end());
    result.value = read_first_guess(in);
  }
  result.unread = source.rest();
  return result;
}

const std::optional<double> fails = std::nullopt;

const ReadCase read_cases[] = {
    {"plain", "1.5\n", 1.5, "\n"},
    {"at_end_of_input", "1.5", 1.5, ""},
    {"leading_blanks_tabs_and_empty_lines", " \t\r\n\n\v\f  1.5\n", 1.5, "\n"},
    {"trailing_letters_stay_unread", "1.5abc\n", 1.5, "abc\n"},
    {"comma_is_no_separator", "1,5", 1.0, ",5"},
    {"leading_point", ".5", 0.5, ""},
    {"sign_and_leading_point", "+.5", 0.5, ""},
    {"trailing_point", "5.", 5.0, ""},
    {"negative_zero", "-0", -0.0, ""},
    {"exponent", "-1.5E3x", -1500.0, "x"},
    {"dangling_marker_is_consumed", "1e", 1.0, ""},
    {"dangling_marker_and_sign_are_consumed", "1e+ 2", 1.0, " 2"},
    {"dangling_marker_before_a_letter_is_consumed", "1ex", 1.0, "x"},
    {"second_sign_ends_exponent", "1e+-5", 1.0, "-5"},
    {"point_ends_exponent", "1e5.5", 100000.0, ".5"},
    {"second_marker_ends_exponent", "2e1e1", 20.0, "e1"},
    // What ends a field after its exponent digits, and after its mantissa digits.
    {"sign_after_exponent_digits", "1e5+3 rest", 100000.0, "+3 rest"},
    {"minus_after_exponent_digits", "-2E12-3", -2e12, "-3"},
    {"point_after_signed_exponent_digits", "3e-2.5", 0.03, ".5"},
    {"blank_after_exponent_digits", "1e05 3", 100000.0, " 3"},
    {"letter_after_exponent_digits", "7e1x", 70.0, "x"},
    {"sign_after_mantissa_digits", "15+3", 15.0, "+3"},
    {"minus_after_fraction_digits", "1.25-3", 1.25, "-3"},
    {"point_after_fraction_digits", "0.5.5", 0.5, ".5"},
    {"marker_after_fraction_digits", "2.5e1 x", 25.0, " x"},
    {"blank_after_mantissa_digits", "42 3", 42.0, " 3"},
    {"letter_after_mantissa_digits", "42d", 42.0, "d"},
    {"second_point_ends_field", "1.2.3", 1.2, ".3"},
    {"no_hexadecimal", "0x10", 0.0, "x10"},
    {"underflow_reads_as_zero", "1e-400", 0.0, ""},
    {"smallest_subnormal", "4.9406564584124654e-324", from_bits(1), ""},
    {"rounds_many_digits", "1.00000000000000011102230246251565404236316680908203125000001",
     from_bits(0x3ff0000000000001ULL), ""},
    {"empty_input", "", fails, ""},
    {"white_space_only", "  \n\t\n", fails, ""},
    {"letters", "abc", fails, "abc"},
    {"lone_minus", "-\n", fails, "\n"},
    {"lone_point", ".", fails, ""},
    {"sign_and_point", "+.", fails, ""},
    {"double_sign", "--5", fails, "-5"},
    {"blank_after_sign", "- 5", fails, " 5"},
    {"marker_without_digits", ".e5", fails, "e5"},
    {"no_infinity_word", "inf", fails, "inf"},
    {"no_nan_word", "nan", fails, "nan"},
    {"exponent_first", "e5", fails, "e5"},
    {"overflow", "1e400\n", fails, "\n"},
    {"negative_overflow", "-1e400", fails, ""},
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, TakesTheFieldAndLeavesTheRest) {
  const ReadCase& c = GetParam();
  for (const input_kind kind : input_kinds) {
    SCOPED_TRACE(name_of(kind));
    const ReadResult r = read_from(c.input, kind);
    ASSERT_EQ(r.value.has_value(), c.value.has_value());
    if (c.value) {
      EXPECT_EQ(bits(*r.value), bits(*c.value)) << describe(*r.value);
    }
    EXPECT_EQ(r.unread, what_stays(kind, c.input, c.unread));
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReadTable, ::testing::ValuesIn(read_cases),
                         [](const auto& instance) { return instance.param.name; });

// Fields placed across the edges of the reader's looks at its input: starting at each of the
// last offsets of a full look, running on into the next look, filling looks, and after
// blanks taken within a look. A look that showed more than it holds would hand the reader
// stale bytes, or bytes past its buffer, which the sanitizer build catches.
std::vector<ReadCase> look_edge_cases() {
  constexpr std::size_t look = console_input::look_size;
  std::vector<ReadCase> cases;
  for (std::size_t from_end = 1; from_end <= 8; ++from_end) {
    cases.push_back({"starts_" + std::to_string(from_end) + "_before_the_end_of_a_look",
                     std::string(look - from_end, ' ') + "1.25e1 rest\n", 12.5, " rest\n"});
  }
  cases.push_back({"starts_a_look", std::string(look, ' ') + "2.5 rest\n", 2.5, " rest\n"});
  cases.push_back(
      {"fills_two_looks", " 1." + std::string(2 * look, '0') + "5e1 rest\n", 10.0, " rest\n"});
  cases.push_back({"after_blanks_within_a_look", " \t 2.5x\n", 2.5, "x\n"});
  cases.push_back({"after_a_look_of_blanks_and_some", std::string(look + 100, '\n') + "-4.5e-1,5\n",
                   -0.45, ",5\n"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(LookEdges, ReadTable, ::testing::ValuesIn(look_edge_cases()),
                         [](const auto& instance) { return instance.param.name; });

}  // namespace

namespace {

// Decimal digits of 2^k and 5^k, most significant first, for exact halfway points.
std::string power_digits(int base, int k) {
  std::string little = "1";  // least significant digit first
  for (int i = 0; i < k; ++i) {
    int carry = 0;
    for (char& d : little) {
      const int v = (d - '0') * base + carry;
      d = static_cast<char>('0' + v % 10);
      carry = v / 10;
    }
    for (; carry > 0; carry /= 10) little.push_back(static_cast<char>('0' + carry % 10));
  }
  return std::string(little.rbegin(), little.rend());
}

std::string zeros(std::size_t n) { return std::string(n, '0'); }

struct LongFieldCase {
  const char* name;
  std::string field;
  std::optional<double> value;
};

std::vector<LongFieldCase> long_field_cases() {
  const std::string two_53_plus_1 = "9007199254740993";  // halfway between two doubles
  // 2^-1075: halfway between 0 and the smallest subnormal; 752 significant digits.
  const std::string two_minus_1075 =
      "0." + zeros(1075 - power_digits(5, 1075).size()) + power_digits(5, 1075);
  // 1 + 2^-53 = 1 + 5^53 x 10^-53: halfway between 1 and the next double.
  const std::string one_plus_half_ulp =
      "1." + zeros(53 - power_digits(5, 53).size()) + power_digits(5, 53);
  // 2^1024 - 2^970: halfway between the largest double and the first value that overflows.
  const std::string largest_halfway =
      "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901"
      "79775872070963302864166928879109465555478519404026306574886715058206819089020007083836762"
      "73854845817711531764475730270069855571366959622842914819860834936475292719074168444365510"
      "704342711559699508093042880177904174497792";
  const std::optional<double> above_two_53 = 9007199254740994.0;
  const double above_one = from_bits(0x3ff0000000000001ULL);
  constexpr std::size_t kept = number_field::kept_digits;
  return {
      {"zeros_before_the_number", zeros(100000) + "1.5", 1.5},
      {"zeros_after_the_point", "0." + zeros(100000) + "15e100002", 15.0},
      {"zeros_after_the_point_underflow", "0." + zeros(100000) + "15", 0.0},
      {"integer_digits_past_the_kept_ones", "1" + zeros(100000) + "e-100000", 1.0},
      {"integer_digits_overflow_alone", "1" + zeros(400), fails},
      {"integer_digits_and_exponent_together", "1" + zeros(400) + "e-100", 1e300},
      {"fraction_and_exponent_together", "0." + zeros(400) + "1e100", 1e-301},
      {"fraction_and_exponent_underflow_together", "0." + zeros(300) + "1e-100", 0.0},
      {"halfway_ties_to_even", two_53_plus_1 + "." + zeros(2000), 9007199254740992.0},
      {"halfway_sticky_past_800_rounds_up", two_53_plus_1 + "." + zeros(2000) + "1", above_two_53},
      {"halfway_integer_digits_and_exponent", two_53_plus_1 + zeros(2000) + "1e-2001",
       above_two_53},
      {"halfway_sticky_digit_past_the_kept", two_53_plus_1 + "." + zeros(kept - 17) + "1",
       above_two_53},
      {"halfway_point_zeros_then_digit", two_53_plus_1 + "." + zeros(100000) + "7e0", above_two_53},
      {"one_plus_half_ulp_ties_to_even", one_plus_half_ulp + zeros(1000), 1.0},
      {"one_plus_half_ulp_sticky_rounds_up", one_plus_half_ulp + zeros(1000) + "1", above_one},
      {"one_plus_half_ulp_last_kept_digit",
       one_plus_half_ulp + zeros(kept - one_plus_half_ulp.size() + 1) + "3", above_one},
      {"smallest_subnormal_halfway_ties_to_zero", two_minus_1075, 0.0},
      {"smallest_subnormal_halfway_sticky", two_minus_1075 + zeros(500) + "1", from_bits(1)},
      {"negative_subnormal_halfway_sticky", "-" + two_minus_1075 + zeros(500) + "1",
       from_bits(0x8000000000000001ULL)},
      {"largest_halfway_overflows", largest_halfway, fails},
      {"just_below_largest_halfway", largest_halfway.substr(0, 308) + "1." + zeros(1000) + "9",
       DBL_MAX},
      {"long_exponent_with_leading_zeros", "1.5e-" + zeros(100000) + "5", 1.5e-5},
      {"exponent_too_long_overflows", "1e" + std::string(40, '9'), fails},
      {"exponent_too_long_underflows", "1e-" + std::string(40, '9'), 0.0},
      {"zero_with_huge_exponent", "-0.000e" + std::string(40, '9'), -0.0},
      {"digits_and_exponent_cancel", "1" + zeros(1000) + "e-1000", 1.0},
  };
}

void PrintTo(const LongFieldCase& c, std::ostream* os) { *os << c.name; }

class LongField : public ::testing::TestWithParam<LongFieldCase> {};

void expect_same(const std::optional<double>& actual, const std::optional<double>& expected,
                 const char* what) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
  if (expected) {
    EXPECT_EQ(bits(*actual), bits(*expected))
        << what << ": " << describe(*actual) << " instead of " << describe(*expected);
  }
}

TEST_P(LongField, ConvertsExactlyLikeTheWholeField) {
  const LongFieldCase& c = GetParam();
  // Longer than one look into the input: the field and its end span several.
  for (const input_kind kind : input_kinds) {
    SCOPED_TRACE(name_of(kind));
    const std::string input = c.field + " rest";
    const ReadResult r = read_from(input, kind);
    expect_same(r.value, c.value, "read");
    EXPECT_EQ(r.unread, what_stays(kind, input, " rest"));
  }
#if !defined(_WIN32)
  // glibc's strtod of the whole field in one piece agrees. (The Windows runtime's strtod
  // misreads some of these fields, which is why the reader does not use it.)
  expect_same(convert_whole_field(c.field), c.value, "whole field");
#endif
}

INSTANTIATE_TEST_SUITE_P(Fields, LongField, ::testing::ValuesIn(long_field_cases()),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace

namespace {
// The runs of white space, digits and zero digits that the reader measures a word at a time:
// every byte value, at every place in and across the words, ends a run where the byte's kind
// says, and long runs are measured whole. The kinds are written out here as the "C" locale's.
TEST(ByteRuns, EndWhereTheFirstByteOfAnotherKindStands) {
  struct kind {
    const char* name;
    std::string_view members;
    std::size_t (*leading)(std::string_view);
  };
  const kind kinds[] = {
      {"white space", std::string_view(" \t\n\v\f\r"), byte_runs::leading_c_spaces},
      {"digits", "0123456789", byte_runs::leading_digits},
      {"zero digits", "0", byte_runs::leading_zero_digits},
  };
  for (const kind& k : kinds) {
    SCOPED_TRACE(k.name);
    // A run made of every member in turn, as long as three words and some.
    std::string run;
    for (std::size_t i = 0; i < 27; ++i) run += k.members[i % k.members.size()];
    for (int value = 0; value < 256; ++value) {
      const char c = static_cast<char>(value);
      const bool member = k.members.find(c) != std::string_view::npos;
      for (std::size_t at = 0; at <= run.size(); ++at) {
        std::string text = run;
        if (at < text.size()) text[at] = c;
        const std::size_t expected = member || at == text.size() ? text.size() : at;
        ASSERT_EQ(k.leading(text), expected) << "byte " << value << " at " << at;
      }
    }
    EXPECT_EQ(k.leading(std::string(100000, k.members[0]) + "x"), 100000u);
    EXPECT_EQ(k.leading(""), 0u);
  }
}
}  // namespace
