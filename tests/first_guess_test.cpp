// The reader's grammar: what it takes as the first guess and what it leaves unread.
#include "first_guess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "bits.h"

namespace {

struct ReadCase {
  const char* name;
  std::string input;
  std::optional<double> value;
  std::string unread;
};

struct ReadResult {
  std::optional<double> value;
  std::string unread;
};

ReadResult read_from(const std::string& input) {
  std::FILE* in = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  ReadResult result;
  result.value = read_first_guess(in, stdout);
  for (int c = std::getc(in); c != EOF; c = std::getc(in))
    result.unread.push_back(static_cast<char>(c));
  std::fclose(in);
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
    {"second_sign_ends_exponent", "1e+-5", 1.0, "-5"},
    {"point_ends_exponent", "1e5.5", 100000.0, ".5"},
    {"second_marker_ends_exponent", "2e1e1", 20.0, "e1"},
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
  const ReadResult r = read_from(c.input);
  ASSERT_EQ(r.value.has_value(), c.value.has_value());
  if (c.value) {
    EXPECT_EQ(bits(*r.value), bits(*c.value)) << describe(*r.value);
  }
  EXPECT_EQ(r.unread, c.unread);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReadTable, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
