#include "first_guess.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_sign(int c) { return c == '+' || c == '-'; }
bool is_exponent_marker(int c) { return c == 'e' || c == 'E'; }
// The white space of the "C" locale.
bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

bool number_field::take(int c) {
  switch (part_) {
    case part::start:
      part_ = part::mantissa;
      if (is_sign(c)) break;
      [[fallthrough]];
    case part::mantissa:
      if (is_digit(c)) {
        seen_digit_ = true;
      } else if (c == '.' && !seen_point_) {
        seen_point_ = true;
      } else if (is_exponent_marker(c) && seen_digit_) {
        part_ = part::exponent_start;
      } else {
        return false;
      }
      break;
    case part::exponent_start:
      if (is_sign(c)) {
        part_ = part::exponent_sign;
        break;
      }
      [[fallthrough]];
    case part::exponent_sign:
    case part::exponent_digits:
      if (!is_digit(c)) return false;
      part_ = part::exponent_digits;
      break;
  }
  text_.push_back(static_cast<char>(c));
  return true;
}

std::optional<double> number_field::value() const {
  const char* begin = text_.c_str();
  char* end = nullptr;
  errno = 0;
  // A dangling marker ("1e", "1e+") converts as the part before it.
  const double v = std::strtod(begin, &end);
  if (end == begin) return std::nullopt;
  // Overflow fails the read; an underflow reads as its rounded value (zero or subnormal).
  if (errno == ERANGE && std::isinf(v)) return std::nullopt;
  return v;
}

std::optional<double> read_first_guess(std::FILE* in, std::FILE* prompt_stream) {
  // The prompt must be out before we wait for input, also on a pipe.
  std::fflush(prompt_stream);
  int c = std::getc(in);
  while (is_space(c)) c = std::getc(in);
  if (c == EOF) return std::nullopt;

  number_field field;
  while (c != EOF && field.take(c)) c = std::getc(in);
  if (c != EOF) std::ungetc(c, in);
  return field.value();
}
