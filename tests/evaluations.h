// The loop under other evaluations than the program's, for comparing against it:
// unguarded<V> is arithmetic in V with a denominator that is never taken for zero, the loop
// as first written, where 0/0 on the fixed point gives NaN. V is an extended backend type
// (the method as first written), or double: every operation, and the square root, rounded
// to double at once.
#pragma once

#include <cmath>

#include "extended/floating_point.h"
#include "extended/interface.h"

template <class V>
struct unguarded {
  V v;
};
template <class V>
unguarded<V> operator+(unguarded<V> a, unguarded<V> b) {
  return {a.v + b.v};
}
template <class V>
unguarded<V> operator-(unguarded<V> a, unguarded<V> b) {
  return {a.v - b.v};
}
template <class V>
unguarded<V> operator*(unguarded<V> a, unguarded<V> b) {
  return {a.v * b.v};
}
template <class V>
unguarded<V> operator/(unguarded<V> a, unguarded<V> b) {
  return {a.v / b.v};
}
template <class V>
double to_double(unguarded<V> a) {
  return to_double(a.v);
}
template <class V>
unguarded<V> magnitude(unguarded<V> a) {
  return {magnitude(a.v)};
}
template <class V>
bool is_zero(unguarded<V>) {
  return false;
}

using all_in_double = unguarded<double>;

inline double to_double(all_in_double a) { return a.v; }
inline all_in_double magnitude(all_in_double a) { return {std::fabs(a.v)}; }

// The C library's sqrt, correctly rounded to double in every build: a library may take it on
// the x87 (MinGW-w64's does, even on x86_64, where an unoptimised build calls it instead of
// the processor's own square root), which at the program's 64-bit precision rounds twice.
template <>
inline all_in_double extended_sqrt<all_in_double>(double v) {
  [[maybe_unused]] const double_precision_scope library_precision;  // nothing without an x87
  return {std::sqrt(v)};
}
