// How the program's floating point is set up, in one place. The build decides once per target
// whether there is an x87 and compiles every translation unit of the program under one set of
// flags (the stephensen_float_model target: -ffp-contract=off, no fast math, and SSE2 doubles
// on 32-bit x86); this header refuses to be compiled any other way. The start-up state is
// the x87 at a 64-bit significand, round to nearest, every exception masked (reset_x87, or
// round_doubles_to_nearest for the emulation); library code compiled for the x87 that
// expects double precision runs inside a double_precision_scope.
#pragma once

#include <cfloat>
#include <cstdint>

#if !defined(STEPHENSEN_HAVE_X87)
#error \
    "compile with the stephensen_float_model target's settings, which say whether there is an x87"
#endif
// Every result depends on one rounding per operation, exactly where the source has it.
#if defined(__FAST_MATH__)
#error "fast-math reorders and contracts the roundings that decide the results"
#endif
// A double must be a double: evaluated in a wider format it would round twice, or not
// where the source stores it (x87 code without SSE2 on 32-bit x86, say).
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "double arithmetic must be evaluated in double (FLT_EVAL_METHOD 0): use SSE2 on x86"
#endif

namespace x87 {

// Precision control 11 (64-bit significand), round to nearest, all six exceptions masked.
constexpr std::uint16_t extended_nearest_masked = 0x037F;
// Precision control 10 (53-bit significand), round to nearest, all six exceptions masked:
// every x87 operation then rounds once, straight to a double's significand.
constexpr std::uint16_t double_nearest_masked = 0x027F;

#if STEPHENSEN_HAVE_X87
// The "memory" clobbers keep both in place around the library calls between them.
inline std::uint16_t control_word() {
  std::uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw) : : "memory");
  return cw;
}

inline void set_control_word(std::uint16_t cw) {
  __asm__ volatile("fldcw %0" : : "m"(cw) : "memory");
}
#endif

}  // namespace x87

// While it lives, the x87 rounds every result once to double, to nearest, with nothing
// trapping; the control word it found is put back when it ends. Library code that
// computes a double on the x87 (32-bit x86 libraries do: a product m x 10^e, say)
// otherwise rounds twice at the program's 64-bit precision, 64 then 53 bits, and can
// land one ulp off. Where there is no x87 it does nothing.
class double_precision_scope {
 public:
#if STEPHENSEN_HAVE_X87
  double_precision_scope() : saved_(x87::control_word()) {
    x87::set_control_word(x87::double_nearest_masked);
  }
  ~double_precision_scope() { x87::set_control_word(saved_); }
#else
  double_precision_scope() = default;
#endif
  double_precision_scope(const double_precision_scope&) = delete;
  double_precision_scope& operator=(const double_precision_scope&) = delete;

#if STEPHENSEN_HAVE_X87
 private:
  std::uint16_t saved_;
#endif
};
