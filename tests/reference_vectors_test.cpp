// Every backend this target has, held to the x87's own results: the reference vectors in
// the source tree, written on an x87, compared bit for bit (NaN sign and payload included).
#include "reference_vectors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace {

#if defined(REFERENCE_NATIVE)
struct native_backend {
  using type = native_extended;
  static void reset() { reset_x87(); }
};
#endif
#if defined(REFERENCE_EMULATED)
struct emulated_backend {
  using type = emulated_extended;
  static void reset() { round_doubles_to_nearest(); }
};
#endif

// One backend against every line of the file. Each backend's test has a plain name of its
// own, so that the tiers' reports can be checked for it.
template <class Backend>
void match_bit_for_bit() {
  using X = typename Backend::type;
  Backend::reset();
  std::ifstream file(REFERENCE_VECTORS_FILE, std::ios::binary);
  ASSERT_TRUE(file) << "cannot open " << REFERENCE_VECTORS_FILE;

  std::map<std::string, int> cases;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const reference::line_fields f = reference::split(line);
    const std::string got = reference::evaluate<X>(f.kind, f.inputs);
    ASSERT_EQ(got, f.outputs) << "first mismatch, line " << number << ": " << line;
    ++cases[f.kind];
  }
  // A truncated or emptied file must not pass: every kind is there, in numbers.
  for (const char* kind :
       {"solve", "add", "sub", "mul", "div", "to_double", "load", "sqrt", "func"})
    EXPECT_GE(cases[kind], 3000) << kind;
  EXPECT_EQ(cases.size(), 9u);
}

#if defined(REFERENCE_NATIVE)
TEST(ReferenceVectors, NativeX87MatchesBitForBit) { match_bit_for_bit<native_backend>(); }
#endif
#if defined(REFERENCE_EMULATED)
TEST(ReferenceVectors, EmulationMatchesBitForBit) { match_bit_for_bit<emulated_backend>(); }
#endif

}  // namespace
