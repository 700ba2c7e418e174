// Reference vectors: one case a line, "kind inputs... outputs...", every value in hex.
//   solve     first guess (double)      -> passes (decimal), result (double)
//   add sub mul div   a b (extended)    -> result (extended)
//   load      double                    -> extended
//   to_double extended                  -> double
//   sqrt      double                    -> extended, the root of the double at 64 bits
//   func      double                    -> extended, g at the root's own precision
// A double is its 16 hex digits; an extended value is "ssss:mmmmmmmmmmmmmmmm", sign and
// exponent, then the significand. The same evaluate<X>() writes the file on the x87 and
// checks it on every backend, so a line is its inputs followed by what the x87 made of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "x87_bits.h"
#if defined(REFERENCE_NATIVE)
#include "x87_operands.h"
#endif
#if defined(REFERENCE_EMULATED)
#include "extended/emulated_mpfr.h"
#endif
#include "stephensen_loop.h"

namespace reference {

inline std::string hex(std::uint64_t v, int digits) {
  static const char digit[] = "0123456789abcdef";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) text[static_cast<std::size_t>(i)] = digit[v & 15];
  return text;
}

inline std::string text(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return hex(b, 16);
}

inline std::string text(operand v) {
  return hex(v.sign_exponent, 4) + ":" + hex(v.significand, 16);
}

inline double parse_double(const std::string& t) {
  const std::uint64_t b = std::stoull(t, nullptr, 16);
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

inline operand parse_extended(const std::string& t) {
  return {std::stoull(t.substr(5), nullptr, 16),
          static_cast<std::uint16_t>(std::stoul(t.substr(0, 4), nullptr, 16))};
}

// Moving between the x87 layout and each backend's own value.
template <class X>
X from_x87(operand v);
#if defined(REFERENCE_NATIVE)
template <>
inline long double from_x87<long double>(operand v) {
  return to_native(v);
}
inline operand to_x87(long double x) { return from_native(x); }
#endif
#if defined(REFERENCE_EMULATED)
template <>
inline emulated_extended from_x87<emulated_extended>(operand v) {
  return {v.significand, v.sign_exponent};
}
inline operand to_x87(emulated_extended x) { return {x.significand, x.sign_exponent}; }
#endif

// How many input fields each kind has; the rest of the line is its outputs.
inline int input_count(const std::string& kind) {
  return kind == "add" || kind == "sub" || kind == "mul" || kind == "div" ? 2 : 1;
}

// The outputs of one case under backend X, in the file's notation; empty for an unknown kind.
template <class X>
std::string evaluate(const std::string& kind, const std::vector<std::string>& in) {
  if (kind == "solve") {
    const stephensen_loop::outcome run =
        stephensen_loop::solve<X>(parse_double(in[0]), stephensen_loop::func<X>);
    return std::to_string(run.passes) + " " + text(run.root);
  }
  if (kind == "to_double") return text(to_double(from_x87<X>(parse_extended(in[0]))));
  if (kind == "load") return text(to_x87(X{parse_double(in[0])}));
  if (kind == "sqrt") return text(to_x87(extended_sqrt<X>(parse_double(in[0]))));
  if (kind == "func") return text(to_x87(stephensen_loop::func<X>(parse_double(in[0]))));
  if (input_count(kind) == 2) {
    const X a = from_x87<X>(parse_extended(in[0]));
    const X b = from_x87<X>(parse_extended(in[1]));
    const X r = kind == "add" ? a + b : kind == "sub" ? a - b : kind == "mul" ? a * b : a / b;
    return text(to_x87(r));
  }
  return "";
}

// Splits a line into its kind, its inputs and its outputs (as one text).
struct line_fields {
  std::string kind;
  std::vector<std::string> inputs;
  std::string outputs;
};

inline line_fields split(const std::string& line) {
  std::istringstream words(line);
  line_fields f;
  words >> f.kind;
  std::string w;
  for (int i = 0; i < input_count(f.kind) && words >> w; ++i) f.inputs.push_back(w);
  std::getline(words >> std::ws, f.outputs);
  return f;
}

}  // namespace reference
