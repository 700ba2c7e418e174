#include "extended/native_x87.h"

#include <cstdint>

#include "platform/x87.h"

namespace {
// All SSE exception masks set, round to nearest, neither flush-to-zero nor denormals-are-zero.
constexpr std::uint32_t mxcsr_nearest_masked = 0x1F80;
}  // namespace

void reset_x87() {
  const std::uint16_t cw = x87::extended_nearest_masked;
  // Clear flags first so that a pending unmasked exception cannot fire on the next x87 instruction.
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
#if defined(__SSE__)
  const std::uint32_t csr = mxcsr_nearest_masked;
  __asm__ volatile("ldmxcsr %0" : : "m"(csr));
#endif
}
