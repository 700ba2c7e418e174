#include "first_guess.h"

#include <charconv>
#include <string_view>
#include <system_error>
#if !defined(__cpp_lib_to_chars)
#include <cerrno>
#include <cmath>
#include <cstdlib>
#endif

#include "extended/floating_point.h"

namespace {
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_sign(int c) { return c == '+' || c == '-'; }
bool is_exponent_marker(int c) { return c == 'e' || c == 'E'; }

// Counts saturate here: no input that can actually be read comes near, and sums of
// two saturated counts still fit in 64 bits.
constexpr std::int64_t count_limit = 1'000'000'000'000'000'000;
// With at most kept_digits + 1 significant digits, any decimal exponent beyond this
// already overflows or underflows, so clamping to it changes no result.
constexpr std::int64_t exponent_clamp = 100'000;

struct conversion {
  double value;
  bool out_of_range;
};

#if defined(__cpp_lib_to_chars)
// libstdc++'s conversion is correctly rounded for any number of digits, which not every
// C library's strtod is (MinGW-w64's misrounds long fields).
conversion convert(const std::string& text) {
  double v = 0;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), v);
  return {v, r.ec == std::errc::result_out_of_range};
}
#else
// No floating-point from_chars in this standard library (libc++ 14): the C library's
// strtod, in the "C" locale that the program never leaves. It reports underflow as a
// range error too, but its rounded value (zero or subnormal, signed) is the one we want;
// only overflow is out of range.
conversion convert(const std::string& text) {
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  return {v, errno == ERANGE && std::isinf(v)};
}
#endif

std::int64_t saturating_step(std::int64_t v, int step) {
  const std::int64_t next = v + step;
  return next > count_limit ? count_limit : next < -count_limit ? -count_limit : next;
}
}  // namespace

void number_field::take_mantissa_digit(int c) {
  seen_digit_ = true;
  if (significant_.empty() && c == '0') {
    // A leading zero: before the point it means nothing, after it it moves the point.
    if (seen_point_) point_shift_ = saturating_step(point_shift_, -1);
    return;
  }
  if (!seen_point_) point_shift_ = saturating_step(point_shift_, +1);
  if (significant_.size() < kept_digits) {
    significant_.push_back(static_cast<char>(c));
  } else if (c != '0') {
    sticky_ = true;
  }
}

void number_field::take_exponent_digit(int c) {
  const int d = c - '0';
  exponent_ = exponent_ > (count_limit - d) / 10 ? count_limit : exponent_ * 10 + d;
}

bool number_field::take(int c) {
  switch (part_) {
    case part::start:
      part_ = part::mantissa;
      if (is_sign(c)) {
        negative_ = c == '-';
        return true;
      }
      [[fallthrough]];
    case part::mantissa:
      if (is_digit(c)) {
        take_mantissa_digit(c);
      } else if (c == '.' && !seen_point_) {
        seen_point_ = true;
      } else if (is_exponent_marker(c) && seen_digit_) {
        part_ = part::exponent_start;
      } else {
        return false;
      }
      return true;
    case part::exponent_start:
      if (is_sign(c)) {
        exponent_negative_ = c == '-';
        part_ = part::exponent_sign;
        return true;
      }
      [[fallthrough]];
    case part::exponent_sign:
    case part::exponent_digits:
      if (!is_digit(c)) return false;
      take_exponent_digit(c);
      part_ = part::exponent_digits;
      return true;
  }
  return false;
}

std::optional<double> number_field::value() const {
  // No digit: an empty field, a lone sign or point; nothing converts.
  if (!seen_digit_) return std::nullopt;
  const double zero = negative_ ? -0.0 : 0.0;
  if (significant_.empty()) return zero;
  std::int64_t e = point_shift_ + (exponent_negative_ ? -exponent_ : exponent_);
  e = e > exponent_clamp ? exponent_clamp : e < -exponent_clamp ? -exponent_clamp : e;

  // The same value as the whole field: sign, the kept digits, one non-zero digit standing
  // for everything dropped that was not zero, and the exponent.
  std::string text = negative_ ? "-0." : "0.";
  text += significant_;
  if (sticky_) text += '1';
  text += 'e';
  text += std::to_string(e);

  // On 32-bit x86 the library's quick path for m x 10^e (m up to 2^53, e from 0 to 22) is one
  // x87 multiply, correctly rounded only when the x87 rounds to double: at the program's
  // 64-bit precision it would round twice and read 5981142e19 one ulp high. So the
  // conversion runs at double precision; the program's is back when this returns.
  [[maybe_unused]] const double_precision_scope library_precision;  // nothing without an x87
  const conversion c = convert(text);
  if (c.out_of_range) {
    // 0.d... x 10^e lies in [10^(e-1), 10^e): too large for e > 0, else too small.
    // Too large fails the read; too small reads as its rounded value, a zero.
    if (e > 0) return std::nullopt;
    return zero;
  }
  return c.value;
}

namespace {
// How many characters of `seen`, from the start, `fits` accepts.
template <class Predicate>
std::size_t leading(std::string_view seen, Predicate fits) {
  std::size_t i = 0;
  while (i < seen.size() && fits(static_cast<unsigned char>(seen[i]))) ++i;
  return i;
}
}  // namespace

std::optional<double> read_first_guess(console_input& in) {
  for (;;) {
    const std::string_view seen = in.look();
    if (seen.empty()) return std::nullopt;  // nothing but white space
    const std::size_t blanks = leading(seen, is_c_space);
    if (!in.take(blanks)) return std::nullopt;
    if (blanks < seen.size()) break;
  }

  // Only what the field used is taken: the character that ends it stays in the input. A field
  // whose bytes could not be taken (another reader took them first) is not ours: the read
  // fails, rather than convert a number nobody gave us whole.
  number_field field;
  const auto extends = [&field](int c) { return field.take(c); };
  for (std::string_view seen = in.look(); !seen.empty(); seen = in.look()) {
    const std::size_t used = leading(seen, extends);
    if (!in.take(used)) return std::nullopt;
    if (used < seen.size()) break;
  }
  // An empty look that was a failure, not the end, ends no field.
  if (in.failed()) return std::nullopt;
  return field.value();
}
