#include "extended/emulated_mpfr.h"

#include <cfenv>
#include <cstdint>
#include <cstring>
// <cstdint> first: it makes mpfr.h declare the intmax_t conversions.
#include <mpfr.h>

namespace {

constexpr int significand_bits = 64;
constexpr int exponent_bias = 16383;
constexpr int double_exponent_bias = 1023;
constexpr int double_fraction_bits = 52;
constexpr int double_exponent_all_ones = 0x7ff;  // infinities and NaNs
// A subnormal double is its fraction times 2^-1074.
constexpr int double_subnormal_scale = 1074;
constexpr std::uint16_t sign_bit = 0x8000;
constexpr std::uint16_t exponent_mask = 0x7fff;
constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;
constexpr std::uint64_t double_fraction_mask = (std::uint64_t{1} << double_fraction_bits) - 1;
constexpr std::uint64_t double_quiet_bit = std::uint64_t{1} << (double_fraction_bits - 1);
// MPFR writes x = m * 2^e with 1/2 <= m < 1. The largest x87 value is just below
// 2^16384; the smallest subnormal is 2^-16445 = 1/2 * 2^-16444.
constexpr mpfr_exp_t x87_emin = -16444;
constexpr mpfr_exp_t x87_emax = 16384;
// A subnormal x87 value is its significand times 2^-16445.
constexpr int subnormal_scale = 16445;

// The x87's default NaN ("real indefinite"): sign set, quiet, no payload.
const emulated_extended default_nan{integer_bit | quiet_bit, sign_bit | exponent_mask};

int biased_exponent(emulated_extended v) { return v.sign_exponent & exponent_mask; }
bool is_negative(emulated_extended v) { return (v.sign_exponent & sign_bit) != 0; }
bool is_nan(emulated_extended v) {
  return biased_exponent(v) == exponent_mask && (v.significand << 1) != 0;
}
bool is_signalling(emulated_extended v) { return is_nan(v) && (v.significand & quiet_bit) == 0; }
bool is_infinite(emulated_extended v) {
  return biased_exponent(v) == exponent_mask && (v.significand << 1) == 0;
}
emulated_extended quieted(emulated_extended v) {
  return {v.significand | quiet_bit, v.sign_exponent};
}

// The NaN an x87 returns for an operation with a NaN operand: a quiet NaN before a
// signalling one, else the larger significand, and on a tie the positive one.
emulated_extended propagate_nan(emulated_extended a, emulated_extended b) {
  if (!is_nan(b)) return quieted(a);
  if (!is_nan(a)) return quieted(b);
  if (is_signalling(a) != is_signalling(b)) return is_signalling(a) ? b : a;
  if (a.significand != b.significand) return quieted(a.significand > b.significand ? a : b);
  return quieted(is_negative(a) ? b : a);
}

// Four registers at 64 bits, reused, and the exponent range of the x87 while an
// operation runs (MPFR keeps its range per thread, so it is put back afterwards).
class workspace {
 public:
  workspace() { mpfr_inits2(significand_bits, a, b, r, scratch, static_cast<mpfr_ptr>(nullptr)); }
  ~workspace() { mpfr_clears(a, b, r, scratch, static_cast<mpfr_ptr>(nullptr)); }
  workspace(const workspace&) = delete;
  workspace& operator=(const workspace&) = delete;

  mpfr_t a, b, r, scratch;
};

class x87_range {
 public:
  x87_range() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(x87_emin);
    mpfr_set_emax(x87_emax);
  }
  ~x87_range() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  x87_range(const x87_range&) = delete;
  x87_range& operator=(const x87_range&) = delete;

 private:
  mpfr_exp_t emin_, emax_;
};

workspace& registers() {
  thread_local workspace w;
  return w;
}

// Exact: every non-NaN extended value fits 64 bits of precision and the x87 range.
void load(mpfr_ptr m, emulated_extended v) {
  const int sign = is_negative(v) ? -1 : 1;
  if (is_infinite(v)) {
    mpfr_set_inf(m, sign);
  } else if (v.significand == 0) {
    mpfr_set_zero(m, sign);
  } else {
    // A subnormal (exponent field 0) has the scale of the smallest normal exponent.
    const int e = (biased_exponent(v) == 0 ? 1 : biased_exponent(v)) - exponent_bias;
    mpfr_set_uj_2exp(m, v.significand, e - (significand_bits - 1), MPFR_RNDN);
    if (sign < 0) mpfr_neg(m, m, MPFR_RNDN);
  }
}

// Finishes an operation whose exact result MPFR rounded to 64 bits with ternary value t:
// rounds once more where the result is subnormal, then packs it.
emulated_extended store(mpfr_ptr m, int t) {
  if (mpfr_nan_p(m)) return default_nan;  // the operation was invalid
  mpfr_subnormalize(m, t, MPFR_RNDN);
  const std::uint16_t sign = mpfr_signbit(m) ? sign_bit : std::uint16_t{0};
  if (mpfr_inf_p(m)) return {integer_bit, static_cast<std::uint16_t>(sign | exponent_mask)};
  if (mpfr_zero_p(m)) return {0, sign};

  const mpfr_exp_t e = mpfr_get_exp(m);  // |m| = 1.f * 2^(e - 1)
  const long biased = static_cast<long>(e) - 1 + exponent_bias;
  mpfr_ptr s = registers().scratch;
  mpfr_abs(s, m, MPFR_RNDN);
  // Scale the significand to an integer; exact, since it has at most 64 bits.
  if (biased >= 1) {
    mpfr_mul_2si(s, s, significand_bits - e, MPFR_RNDN);
  } else {
    mpfr_mul_2si(s, s, subnormal_scale, MPFR_RNDN);
  }
  const auto significand = static_cast<std::uint64_t>(mpfr_get_uj(s, MPFR_RNDN));
  const auto exponent = static_cast<std::uint16_t>(biased >= 1 ? biased : 0);
  return {significand, static_cast<std::uint16_t>(sign | exponent)};
}

using mpfr_operation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

emulated_extended apply(mpfr_operation op, emulated_extended a, emulated_extended b) {
  if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
  const x87_range range;
  workspace& w = registers();
  load(w.a, a);
  load(w.b, b);
  const int t = op(w.r, w.a, w.b, MPFR_RNDN);
  return store(w.r, t);
}

}  // namespace

emulated_extended::emulated_extended(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const std::uint16_t sign = (bits >> 63) != 0 ? sign_bit : std::uint16_t{0};
  const int exponent = static_cast<int>((bits >> double_fraction_bits) & double_exponent_all_ones);
  const std::uint64_t fraction = bits & double_fraction_mask;
  const int fraction_shift = significand_bits - 1 - double_fraction_bits;
  if (exponent == double_exponent_all_ones) {
    // Infinity keeps only the integer bit; a NaN keeps its payload and becomes quiet.
    significand = integer_bit | (fraction << fraction_shift) | (fraction != 0 ? quiet_bit : 0);
    sign_exponent = sign | exponent_mask;
  } else if (exponent != 0) {
    significand = integer_bit | (fraction << fraction_shift);
    sign_exponent =
        static_cast<std::uint16_t>(sign | (exponent - double_exponent_bias + exponent_bias));
  } else if (fraction == 0) {
    significand = 0;
    sign_exponent = sign;
  } else {
    // A subnormal double is a normal extended value: shift its leading one to the top.
    const int lead = __builtin_clzll(fraction);
    significand = fraction << lead;
    // fraction * 2^-1074 = (fraction << lead) * 2^(-1074 - lead), top bit at 2^63.
    const int unbiased = significand_bits - 1 - double_subnormal_scale - lead;
    sign_exponent = static_cast<std::uint16_t>(sign | (unbiased + exponent_bias));
  }
}

emulated_extended operator+(emulated_extended a, emulated_extended b) {
  return apply(mpfr_add, a, b);
}
emulated_extended operator-(emulated_extended a, emulated_extended b) {
  return apply(mpfr_sub, a, b);
}
emulated_extended operator*(emulated_extended a, emulated_extended b) {
  return apply(mpfr_mul, a, b);
}
emulated_extended operator/(emulated_extended a, emulated_extended b) {
  return apply(mpfr_div, a, b);
}

template <>
double to_double<emulated_extended>(emulated_extended v) {
  if (is_nan(v)) {
    // As an x87 store: the sign and the top 52 fraction bits, and a signalling NaN comes
    // out quiet (the store sets the quiet bit, the top fraction bit).
    const std::uint64_t bits =
        (is_negative(v) ? std::uint64_t{1} << 63 : 0) |
        (std::uint64_t{double_exponent_all_ones} << double_fraction_bits) |
        ((v.significand >> (significand_bits - 1 - double_fraction_bits)) & double_fraction_mask) |
        double_quiet_bit;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  const x87_range range;
  workspace& w = registers();
  load(w.a, v);
  // The second rounding, to 53 bits or to a subnormal double, done once by MPFR.
  return mpfr_get_d(w.a, MPFR_RNDN);
}

template <>
emulated_extended magnitude<emulated_extended>(emulated_extended v) {
  return {v.significand, static_cast<std::uint16_t>(v.sign_exponent & exponent_mask)};
}

template <>
bool is_zero<emulated_extended>(emulated_extended v) {
  return biased_exponent(v) == 0 && v.significand == 0;
}

template <>
emulated_extended extended_sqrt<emulated_extended>(double v) {
  const emulated_extended x{v};
  if (is_nan(x)) return x;
  if (is_zero(x)) return x;  // the root of -0 is -0
  if (is_negative(x)) return default_nan;
  const x87_range range;
  workspace& w = registers();
  load(w.a, x);
  const int t = mpfr_sqrt(w.r, w.a, MPFR_RNDN);
  return store(w.r, t);
}

void round_doubles_to_nearest() { std::fesetround(FE_TONEAREST); }
