// Reading the first guess: a decimal number field scanned one character at a
// time and converted by the C library in the "C" locale.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

// Collects the longest prefix of the input that has the shape
//   [+-] digits-with-at-most-one-point [ (e|E) [+-] digits ]
// where the exponent marker is taken only after at least one digit.
class number_field {
 public:
  // Takes c into the field if it extends it; otherwise the field is complete
  // and c belongs to whatever follows.
  bool take(int c);

  // The field's value, or nothing when it converts no character or overflows.
  std::optional<double> value() const;

 private:
  enum class part { start, mantissa, exponent_start, exponent_sign, exponent_digits };
  part part_ = part::start;
  bool seen_digit_ = false;
  bool seen_point_ = false;
  std::string text_;
};

// Flushes `prompt_stream`, skips white space on `in`, scans one number field and
// leaves the first character after it unread. Nothing when the input holds no number.
std::optional<double> read_first_guess(std::FILE* in, std::FILE* prompt_stream);
