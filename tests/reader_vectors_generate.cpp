// Writes the reader's reference vectors: number fields and the double each one reads as,
// found by glibc's strtod, which is correctly rounded for any field and shares no code with
// the reader's conversion. Deterministic: a fixed seed, mt19937_64's raw output, and each
// draw in a statement of its own, since the order in which a call's arguments are
// evaluated is the compiler's (GCC and Clang differ). Built
// on x86-64 Linux only, where long double also shows which fields an x87 at 64-bit
// precision would round twice.
//   reader_vectors_generate FILE           writes FILE
//   reader_vectors_generate --check FILE   exit status 1 unless FILE is what it would write
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "bits.h"
#include "first_guess.h"
#include "generated_file.h"
#include "whole_field.h"

namespace {

constexpr std::uint64_t seed = 20261215;
constexpr int quick_path_fields = 6000;
constexpr int double_rounding_fields = 1500;
constexpr int nineteen_digit_fields = 3000;
constexpr int short_midpoints = 400;
constexpr int any_midpoints = 120;
constexpr int long_fields = 60;
// The reader keeps this many significant digits; long fields go past it.
constexpr std::size_t kept_digits = number_field::kept_digits;
constexpr std::uint64_t two_to_53 = std::uint64_t{1} << 53;

// Exact in double for e up to 22: the quick path's powers of ten.
double power_of_ten(int e) {
  double p = 1;
  for (int i = 0; i < e; ++i) p *= 10;
  return p;
}

// The line for one field: what strtod reads, or "fail" where the value overflows.
std::string line(const std::string& field) {
  return field + " " + reader_vector_result(convert_whole_field(field)) + "\n";
}

std::string sign(std::mt19937_64& random) { return random() % 2 ? "-" : ""; }

// m x 10^e written as digits, an optional point and an optional exponent, in one of
// three shapes drawn at random: "me<e>", "m.mmme<e'>" and, where short, plain decimals.
std::string write_field(std::mt19937_64& random, std::uint64_t m, int e) {
  std::string digits = std::to_string(m);
  const int n = static_cast<int>(digits.size());
  switch (random() % 3) {
    case 0:
      return digits + "e" + std::to_string(e);
    case 1: {  // a point after the first k digits moves the exponent by n - k
      const int k = static_cast<int>(random() % static_cast<std::uint64_t>(n + 1));
      const auto at = static_cast<std::size_t>(k);
      return digits.substr(0, at) + "." + digits.substr(at) + "e" + std::to_string(e + n - k);
    }
    default:
      if (e >= 0) return digits + std::string(static_cast<std::size_t>(e), '0');
      if (-e < n) return digits.insert(static_cast<std::size_t>(n + e), ".");
      return "0." + std::string(static_cast<std::size_t>(-e - n), '0') + digits;
  }
}

// 1 to 16 digits, each length equally likely, at most 2^53.
std::uint64_t quick_mantissa(std::mt19937_64& random) {
  const int digits = 1 + static_cast<int>(random() % 16);
  std::uint64_t limit = 1;
  for (int i = 0; i < digits; ++i) limit *= 10;
  if (limit > two_to_53) limit = two_to_53;
  return 1 + random() % limit;
}

int quick_exponent(std::mt19937_64& random) { return static_cast<int>(random() % 45) - 22; }

// Whether an x87 at 64-bit precision, rounding m x 10^e once to 64 bits and again to 53,
// misses the double nearest the value: the one multiply that 32-bit x86's quick path does
// (it takes no quotients). Both operands are exact doubles, so one double multiply rounds
// once and is right; long double here is the x87 at 64 bits.
bool rounds_twice_wrong(std::uint64_t m, int e) {
  const double p = power_of_ten(e);
  return static_cast<double>(static_cast<long double>(m) * p) != static_cast<double>(m) * p;
}

// The exact decimal value of a long double, with every digit printed and none more.
std::string exact(long double v) {
  char text[1300];
  std::snprintf(text, sizeof text, "%.1100Le", v);
  std::string s = text;
  const std::size_t e = s.find('e');
  std::size_t last = e - 1;
  while (s[last] == '0') --last;
  if (s[last] == '.') --last;
  return s.substr(0, last + 1) + s.substr(e);
}

// Halfway between d >= 0 and the next double up; above DBL_MAX that is 2^1024, where
// the rounding overflows. Exact in long double, which has 11 more bits and a wider range.
long double midpoint_above(double d) {
  const double above = std::nextafter(d, INFINITY);
  return (static_cast<long double>(d) + (std::isinf(above) ? 0x1p1024L : above)) / 2;
}

// The fields around the midpoint above d: the midpoint itself (a tie, to even), and the
// long doubles just below and just above it.
std::string midpoint_lines(double d, const std::string& s) {
  const long double mid = midpoint_above(d);
  return line(s + exact(mid)) + line(s + exact(std::nextafterl(mid, 0))) +
         line(s + exact(std::nextafterl(mid, INFINITY)));
}

std::string random_digits(std::mt19937_64& random, int n) {
  std::string digits;
  for (int i = 0; i < n; ++i) digits += static_cast<char>('0' + random() % 10);
  return digits;
}

// The mantissa digits and exponent of an exact value as exact() writes it.
void split_exact(const std::string& text, std::string& digits, int& exponent) {
  const std::size_t e = text.find('e');
  digits = text.substr(0, 1) + (e > 2 ? text.substr(2, e - 2) : "");
  exponent = std::atoi(text.c_str() + e + 1);
}

std::string generate() {
  std::mt19937_64 random{seed};
  std::string out =
      "# Number fields and the double each reads as (hex bits), or fail where it overflows.\n"
      "# From glibc's strtod, by reader_vectors_generate (tests/); regenerate it, never edit it.\n";

  out += "# m x 10^e with m up to 2^53 and e from -22 to 22: what a quick path takes.\n";
  for (const char* field : {"5981142e19", "8967625127e15", "24257370e20", "9007199254740992e22",
                            "9007199254740993", "1e22", "1e23", "1e-22", "1e-23"}) {
    out += line(field);
  }
  for (int i = 0; i < quick_path_fields; ++i) {
    const std::string s = sign(random);
    const std::uint64_t m = quick_mantissa(random);
    const int e = quick_exponent(random);
    out += line(s + write_field(random, m, e));
  }

  out +=
      "# Products m x 10^e, e from 0 to 22, that an x87 at 64-bit precision rounds twice\n"
      "# and lands one ulp off.\n";
  for (int found = 0; found < double_rounding_fields;) {
    const std::uint64_t m = quick_mantissa(random);
    const int e = static_cast<int>(random() % 23);
    if (!rounds_twice_wrong(m, e)) continue;
    // As "me<e>": the conversion then computes exactly this product.
    out += line(sign(random) + std::to_string(m) + "e" + std::to_string(e));
    ++found;
  }

  out += "# 17 to 19 digits, past 2^53, with small and with any exponents.\n";
  for (int i = 0; i < nineteen_digit_fields; ++i) {
    const std::uint64_t m = 10'000'000'000'000'000ULL + random() % 9'990'000'000'000'000'000ULL;
    const int e =
        i % 2 ? static_cast<int>(random() % 61) - 30 : static_cast<int>(random() % 650) - 340;
    const std::string s = sign(random);
    out += line(s + write_field(random, m, e));
  }

  out += "# Halfway between two doubles, and just below and above, written out exactly.\n";
  for (int i = 0; i < short_midpoints; ++i) {  // from 2^-8 to 2^64: at most 80 digits or so
    const std::uint64_t exponent = 1023 - 8 + random() % 73;
    const double d = from_bits(exponent << 52 | (random() & ((std::uint64_t{1} << 52) - 1)));
    out += midpoint_lines(d, sign(random));
  }
  for (int i = 0; i < any_midpoints; ++i) {  // any exponent, subnormals included
    const double d = from_bits(random() & 0x7fefffffffffffffULL);
    out += midpoint_lines(d, sign(random));
  }

  out += "# The overflow and subnormal boundaries.\n";
  for (const std::string& s : {std::string(""), std::string("-")}) {
    out += midpoint_lines(DBL_MAX, s);  // the tie rounds up, past DBL_MAX: overflow
    out += midpoint_lines(0.0, s);      // half the smallest subnormal is a tie, to zero
    out += midpoint_lines(DBL_TRUE_MIN, s);
    out += midpoint_lines(std::nextafter(DBL_MIN, 0.0), s);
    out += midpoint_lines(DBL_MIN, s);
    for (const char* field :
         {"1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e308",
          "1e309", "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9406564584124654e-324",
          "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-324", "3e-324", "1e-400",
          "0e999999999"}) {
      out += line(s + field);
    }
  }

  out += "# Long fields, past the " + std::to_string(kept_digits) + " digits the reader keeps.\n";
  for (int i = 0; i < long_fields; ++i) {
    const double d = from_bits(random() & 0x7fefffffffffffffULL);
    std::string digits;
    int exponent = 0;
    split_exact(exact(midpoint_above(d)), digits, exponent);
    const std::string padded = digits + std::string(kept_digits + 100 - digits.size(), '0');
    const std::string e = "e" + std::to_string(exponent - static_cast<int>(padded.size()) + 1);
    out += line(padded + e);  // still the tie: the zeros change nothing
    // One non-zero digit far past the kept ones decides the tie, upwards.
    out += line(padded + "1" + "e" + std::to_string(exponent - static_cast<int>(padded.size())));
    // Random digits, the point anywhere, and leading zeros that do not count.
    const std::string r = random_digits(random, kept_digits + 200);
    const std::size_t point = random() % r.size();
    const std::string s = sign(random);
    const int scale = static_cast<int>(random() % 600) - 1100;
    out += line(s + r.substr(0, point) + "." + r.substr(point) + "e" + std::to_string(scale));
  }
  // Leading zeros past the kept digits count for nothing.
  out +=
      line("0." + std::string(kept_digits + 100, '0') + "15e" + std::to_string(kept_digits + 101));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  return write_or_check(argc, argv, "reader_vectors_generate", "glibc's strtod", generate);
}
