#include "first_guess.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#if !defined(__cpp_lib_to_chars)
#include <cerrno>
#include <cmath>
#include <cstdlib>
#endif

#include "byte_runs.h"
#include "extended/floating_point.h"

namespace {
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

// `step` is at most a look's length in magnitude, so the sum never overflows before it is
// clamped.
std::int64_t saturating_step(std::int64_t v, std::int64_t step) {
  const std::int64_t next = v + step;
  return next > count_limit ? count_limit : next < -count_limit ? -count_limit : next;
}

std::int64_t count_of(std::string_view digits) { return static_cast<std::int64_t>(digits.size()); }
}  // namespace

// A run of mantissa digits, of any length.
void number_field::take_mantissa_digits(std::string_view digits) {
  seen_digit_ = true;
  if (significant_.empty()) {
    // Leading zeros: before the point they mean nothing, after it each moves the point.
    const std::size_t zeros = byte_runs::leading_zero_digits(digits);
    if (seen_point_)
      point_shift_ = saturating_step(point_shift_, -static_cast<std::int64_t>(zeros));
    digits.remove_prefix(zeros);
  }
  // From the first non-zero digit on, each is significant, and before the point moves it.
  if (!seen_point_) point_shift_ = saturating_step(point_shift_, count_of(digits));
  const std::size_t kept = std::min(digits.size(), kept_digits - significant_.size());
  significant_.append(digits.data(), kept);
  digits.remove_prefix(kept);
  // Past the kept digits, all that counts is whether one of them is not zero.
  if (byte_runs::leading_zero_digits(digits) < digits.size()) sticky_ = true;
}

void number_field::take_exponent_digits(std::string_view digits) {
  // Leading zeros leave the exponent 0; once saturated it stays so.
  if (exponent_ == 0) digits.remove_prefix(byte_runs::leading_zero_digits(digits));
  for (std::size_t i = 0; i < digits.size() && exponent_ < count_limit; ++i) {
    const int d = digits[i] - '0';
    exponent_ = exponent_ > (count_limit - d) / 10 ? count_limit : exponent_ * 10 + d;
  }
}

// One step of the field's grammar at the start of `text` (not empty): a run of digits is taken
// whole, any other character alone. How many characters the step took; 0 where the first one
// ends the field. Every rule of the field is here, and nowhere else.
std::size_t number_field::take_step(std::string_view text) {
  const unsigned char c = static_cast<unsigned char>(text[0]);
  const std::size_t digits = byte_runs::leading_digits(text);
  switch (part_) {
    case part::start:
      part_ = part::mantissa;
      if (is_sign(c)) {
        negative_ = c == '-';
        return 1;
      }
      [[fallthrough]];
    case part::mantissa:
      if (digits > 0) {
        take_mantissa_digits(text.substr(0, digits));
        return digits;
      }
      if (c == '.' && !seen_point_) {
        seen_point_ = true;
        return 1;
      }
      // The marker only after a digit; what follows it is the exponent's.
      if (is_exponent_marker(c) && seen_digit_) {
        part_ = part::exponent_start;
        return 1;
      }
      return 0;
    case part::exponent_start:
      if (is_sign(c)) {
        exponent_negative_ = c == '-';
        part_ = part::exponent_sign;
        return 1;
      }
      [[fallthrough]];
    case part::exponent_sign:
    case part::exponent_digits:
      // After the marker and its sign only digits: a point, a marker or a sign ends the field.
      if (digits == 0) return 0;
      take_exponent_digits(text.substr(0, digits));
      part_ = part::exponent_digits;
      return digits;
  }
  return 0;
}

std::size_t number_field::take_leading(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t taken = take_step(text.substr(i));
    if (taken == 0) break;
    i += taken;
  }
  return i;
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

std::optional<double> read_first_guess(console_input& in) {
  for (;;) {
    const std::string_view seen = in.look();
    if (seen.empty()) return std::nullopt;  // nothing but white space
    const std::size_t blanks = byte_runs::leading_c_spaces(seen);
    if (!in.take(blanks)) return std::nullopt;
    if (blanks < seen.size()) break;
  }

  // Only what the field used is taken: the character that ends it stays in the input. A field
  // whose bytes could not be taken (another reader took them first) is not ours: the read
  // fails, rather than convert a number nobody gave us whole.
  number_field field;
  for (std::string_view seen = in.look(); !seen.empty(); seen = in.look()) {
    const std::size_t used = field.take_leading(seen);
    if (!in.take(used)) return std::nullopt;
    if (used < seen.size()) break;
  }
  // An empty look that was a failure, not the end, ends no field.
  if (in.failed()) return std::nullopt;
  return field.value();
}
