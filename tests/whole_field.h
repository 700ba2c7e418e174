// The reference for the reader: the C library's conversion of a whole number field in
// one piece (glibc's strtod is correctly rounded for any number of digits).
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "bits.h"

inline std::optional<double> convert_whole_field(const std::string& field) {
  const char* begin = field.c_str();
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(begin, &end);
  if (end == begin) return std::nullopt;
  if (errno == ERANGE && std::isinf(v)) return std::nullopt;
  return v;
}

// A read's result as the reader vectors write it: the double's bits in 16 hex digits, or
// "fail" where nothing converts or the value overflows.
inline std::string reader_vector_result(const std::optional<double>& v) {
  if (!v) return "fail";
  char hex[20];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits(*v)));
  return hex;
}

// The length of the number field at the start of `text`, by the grammar as the manual gives it
// and written out plainly, a character at a time: an optional sign; digits with at most one
// point; after at least one digit, a marker with an optional sign and its digits.
inline std::size_t whole_field_length(const std::string& text) {
  const auto digit = [&](std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
  };
  const auto one_of = [&](std::size_t i, const char* set) {
    return i < text.size() && text[i] != '\0' && std::strchr(set, text[i]) != nullptr;
  };
  std::size_t i = one_of(0, "+-") ? 1 : 0;
  bool any_digit = false, point = false;
  for (; digit(i) || (one_of(i, ".") && !point); ++i) {
    if (text[i] == '.')
      point = true;
    else
      any_digit = true;
  }
  if (!any_digit || !one_of(i, "eE")) return i;
  ++i;  // the marker, consumed even with no digit after it
  if (one_of(i, "+-")) ++i;
  while (digit(i)) ++i;
  return i;
}
