// Reading the first guess: a decimal number field taken from what the input shows, runs of
// digits whole, and converted to the nearest double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "byte_runs.h"
#include "platform/console.h"

// Collects the longest prefix of the input that has the shape
//   [+-] digits-with-at-most-one-point [ (e|E) [+-] [digits] ]
// where the exponent marker is taken only after at least one digit, and its digits are
// optional: "1e" and "1e+" are fields, which read as 1 (their value is that of the part before
// the marker). Only what the
// conversion needs is kept, so a field of any length is read in bounded memory
// and converts to the value that converting the whole field would give.
class number_field {
 public:
  // Takes the longest start of `text` that extends the field, runs of digits whole: how many
  // characters it took; fewer than all, and the first one left ends the field and belongs to
  // whatever follows. A field goes on across calls, as the input shows it a piece at a time.
  std::size_t take_leading(std::string_view text);

  // The field's value, rounded to nearest even: nothing when the field has no digit or
  // the value is too large for a double; a value too small reads as its rounded value
  // (zero or subnormal).
  std::optional<double> value() const;

  // A double's exact decimal value, and every midpoint between two doubles, has at most
  // 767 significant digits: past this many, further digits act only as one sticky
  // non-zero digit.
  static constexpr std::size_t kept_digits = 800;

 private:
  std::size_t take_step(std::string_view text);
  void take_mantissa_digits(std::string_view digits);
  void take_exponent_digits(std::string_view digits);

  enum class part { start, mantissa, exponent_start, exponent_sign, exponent_digits };
  part part_ = part::start;
  bool negative_ = false;
  bool seen_digit_ = false;
  bool seen_point_ = false;
  bool exponent_negative_ = false;
  bool sticky_ = false;           // a non-zero digit past the kept ones
  std::string significant_;       // from the first non-zero digit on, at most kept_digits
  std::int64_t point_shift_ = 0;  // value = 0.significant_ x 10^(point_shift_ + exponent_)
  std::int64_t exponent_ = 0;     // the explicit exponent's magnitude, saturated
};

// The white space of the "C" locale, which the reader skips before the field.
inline bool is_c_space(int c) {
  return c >= 0 && c <= 0xFF && byte_runs::is_c_space(static_cast<unsigned char>(c));
}

// Skips white space on `in`, scans one number field and leaves the first character after it
// untaken. Nothing when the input holds no number, or when what the reader used of it went to
// another reader before it was taken.
std::optional<double> read_first_guess(console_input& in);
