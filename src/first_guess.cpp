#include "first_guess.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/console.h"

namespace {
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_sign(int c) { return c == '+' || c == '-'; }
bool is_exponent_marker(int c) { return c == 'e' || c == 'E'; }
// The white space of the "C" locale.
bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Counts saturate here: no input that can actually be read comes near, and sums of
// two saturated counts still fit in 64 bits.
constexpr std::int64_t count_limit = 1'000'000'000'000'000'000;
// With at most kept_digits + 1 significant digits, any decimal exponent beyond this
// already overflows or underflows, so clamping to it changes no result.
constexpr std::int64_t exponent_clamp = 100'000;

std::int64_t saturating_step(std::int64_t v, int step) {
  const std::int64_t next = v + step;
  return next > count_limit ? count_limit : next < -count_limit ? -count_limit : next;
}
}  // namespace

std::optional<double> convert_decimal(const char* text) {
  char* end = nullptr;
  errno = 0;
  // A dangling marker ("1e", "1e+") converts as the part before it.
  const double v = std::strtod(text, &end);
  if (end == text) return std::nullopt;
  if (errno == ERANGE && std::isinf(v)) return std::nullopt;
  return v;
}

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
  // No digit: an empty field, a lone sign or point; strtod would convert nothing.
  if (!seen_digit_) return std::nullopt;
  if (significant_.empty()) return negative_ ? -0.0 : 0.0;
  std::int64_t e = point_shift_ + (exponent_negative_ ? -exponent_ : exponent_);
  e = e > exponent_clamp ? exponent_clamp : e < -exponent_clamp ? -exponent_clamp : e;
  // The same value as the whole field: sign, the kept digits, one non-zero digit standing
  // for everything dropped that was not zero, and the exponent.
  std::string text = negative_ ? "-0." : "0.";
  text += significant_;
  if (sticky_) text += '1';
  text += 'e';
  text += std::to_string(e);
  return convert_decimal(text.c_str());
}

std::optional<double> read_first_guess(std::FILE* in, std::FILE* prompt_stream) {
  // The prompt must be out before we wait for input, also on a pipe.
  std::fflush(prompt_stream);
  int c = next_char(in);
  while (is_space(c)) c = next_char(in);
  if (c == EOF) return std::nullopt;

  number_field field;
  while (c != EOF && field.take(c)) c = next_char(in);
  if (c != EOF) std::ungetc(c, in);
  return field.value();
}
