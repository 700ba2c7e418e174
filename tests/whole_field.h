// The reference for the reader: the C library's conversion of a whole number field in
// one piece (glibc's strtod is correctly rounded for any number of digits).
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
