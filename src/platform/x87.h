// The x87 control word, on targets that have an x87 (32- and 64-bit x86, GCC or Clang).
// The program runs the x87 at a 64-bit significand; library code compiled for the x87
// that expects double precision is run inside a double_precision_scope.
#pragma once

#include <cstdint>

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
#define STEPHENSEN_HAVE_X87 1
#endif

namespace x87 {

// Precision control 11 (64-bit significand), round to nearest, all six exceptions masked.
constexpr std::uint16_t extended_nearest_masked = 0x037F;
// Precision control 10 (53-bit significand), round to nearest, all six exceptions masked:
// every x87 operation then rounds once, straight to a double's significand.
constexpr std::uint16_t double_nearest_masked = 0x027F;

#if defined(STEPHENSEN_HAVE_X87)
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
#if defined(STEPHENSEN_HAVE_X87)
  double_precision_scope() : saved_(x87::control_word()) {
    x87::set_control_word(x87::double_nearest_masked);
  }
  ~double_precision_scope() { x87::set_control_word(saved_); }
#else
  double_precision_scope() = default;
#endif
  double_precision_scope(const double_precision_scope&) = delete;
  double_precision_scope& operator=(const double_precision_scope&) = delete;

#if defined(STEPHENSEN_HAVE_X87)
 private:
  std::uint16_t saved_;
#endif
};
