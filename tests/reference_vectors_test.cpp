// Every backend this target has, held to the x87's own results: the reference vectors in
// the source tree, written on an x87, compared bit for bit (NaN sign and payload included).
#include "reference_vectors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <type_traits>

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
  static void reset() { reset_double_rounding(); }
};
#endif

using backends = ::testing::Types<
#if defined(REFERENCE_NATIVE) && defined(REFERENCE_EMULATED)
    native_backend, emulated_backend
#elif defined(REFERENCE_NATIVE)
    native_backend
#else
    emulated_backend
#endif
    >;

template <class Backend>
class ReferenceVectors : public ::testing::Test {};

class backend_names {
 public:
  template <class Backend>
  static std::string GetName(int) {
#if defined(REFERENCE_NATIVE)
    if (std::is_same_v<Backend, native_backend>) return "native";
#endif
    return "emulated";
  }
};

TYPED_TEST_SUITE(ReferenceVectors, backends, backend_names);

TYPED_TEST(ReferenceVectors, MatchTheX87BitForBit) {
  using X = typename TypeParam::type;
  TypeParam::reset();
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

}  // namespace
