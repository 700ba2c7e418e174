#include "extended/native_x87.h"

#include <cstdint>

#include "extended/floating_point.h"

namespace {
// All SSE exception masks set, round to nearest, neither flush-to-zero nor denormals-are-zero.
constexpr std::uint32_t mxcsr_nearest_masked = 0x1F80;
}  // namespace

void reset_x87() {
  // Clear flags first so that a pending unmasked exception cannot fire on the next x87 instruction.
  __asm__ volatile("fnclex" : : : "memory");
  x87::set_control_word(x87::extended_nearest_masked);
#if defined(__SSE__)
  const std::uint32_t csr = mxcsr_nearest_masked;
  __asm__ volatile("ldmxcsr %0" : : "m"(csr));
#endif
}
