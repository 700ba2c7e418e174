// Writes the x87's own answers as reference vectors (see reference_vectors.h), on a target
// where the x87 is native. Deterministic: a fixed seed, and inputs drawn from mt19937_64's
// raw output with integer arithmetic only.
//   reference_vectors_generate FILE           writes FILE
//   reference_vectors_generate --check FILE   exit status 1 unless FILE is what it would write
#include <cfloat>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "generated_file.h"
#include "reference_vectors.h"
#include "x87_operands.h"

namespace {

constexpr std::uint64_t seed = 20261215;
constexpr int random_first_guesses = 1000;  // of each kind
constexpr int operand_pairs = 5000;         // each under all four operations
constexpr int conversions = 5000;
constexpr int double_cases = 3000;  // each for load, sqrt and func

constexpr double inf = std::numeric_limits<double>::infinity();

// Every first guess the documents discuss, the huge ones and the specials among them; 5981142e19
// is there as read and as read one ulp high, where an x87 at 64-bit precision rounds twice.
// clang-format off
const double table_guesses[] = {
    0.0, -0.0, 1.0, 1.5, 2.0, 10.0, 100.0, -0.9, -0.9999999999999999, -0.99, 1.25, 1.2, 10.27,
    1.64, -0.37, 1.4334276638638197, 1.4334276638638199, 1.4334276838638198, 3.09, 4.65,
    -0.995, 100000.0, 5.981142e25, 5.9811420000000004e25,
    0x1p66, 1e30, 1e154, 1e200, 1e300, DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -1.0, -2.0,
    inf, -inf, from_bits(0x7ff8000000000000ULL), from_bits(0xfff8000000000000ULL),
    from_bits(0x7ff0000000000123ULL), from_bits(0xfff4000000000abcULL)};

const double special_doubles[] = {
    0.0, -0.0, inf, -inf, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN,
    1.0, -1.0, from_bits(0xbfefffffffffffffULL), from_bits(0xbff0000000000001ULL),
    from_bits(root_bits), from_bits(root_bits + 1), from_bits(0x7ff8000000000000ULL),
    from_bits(0xfff8000000000000ULL), from_bits(0x7ff0000000000001ULL),
    from_bits(0xfff7ffffffffffffULL), from_bits(0x7ffc00000000beefULL)};
// clang-format on

// A double with a random fraction and a biased exponent in [low, high].
double with_exponent(std::mt19937_64& random, unsigned low, unsigned high, bool negative) {
  const std::uint64_t exponent = low + random() % (high - low + 1);
  const std::uint64_t fraction = random() & ((std::uint64_t{1} << 52) - 1);
  return from_bits((negative ? std::uint64_t{1} << 63 : 0) | exponent << 52 | fraction);
}

double random_double(std::mt19937_64& random) {
  switch (random() % 8) {
    case 0:
    case 1:  // any bit pattern: NaN payloads, signalling NaNs and subnormals included
      return from_bits(random());
    case 2:  // subnormal
      return with_exponent(random, 0, 0, random() & 1);
    case 3:  // near the root, a few million doubles either way
      return from_bits(root_bits + (random() % (1u << 23)) - (1u << 22));
    case 4:  // where the solver starts
      return -1.0 + 101.0 * unit(random);
    case 5:  // huge
      return with_exponent(random, 1023 + 60, 2046, random() & 1);
    case 6:  // tiny
      return with_exponent(random, 1, 1023 - 60, random() & 1);
    default:
      return special_doubles[random() % (sizeof special_doubles / sizeof special_doubles[0])];
  }
}

std::vector<double> first_guesses(std::mt19937_64& random) {
  std::vector<double> guesses(std::begin(table_guesses), std::end(table_guesses));
  for (int i = 0; i < random_first_guesses; ++i) {
    guesses.push_back(from_bits(random()));
    guesses.push_back(-1.0 + 101.0 * unit(random));
    // Landing on the fixed point or next to it is decided within a few thousand doubles.
    guesses.push_back(from_bits(root_bits + (random() % (1u << 16)) - (1u << 15)));
    guesses.push_back(with_exponent(random, 1023 - 30, 2046, false));
  }
  return guesses;
}

void add_line(std::string& out, const std::string& kind, const std::vector<std::string>& in) {
  out += kind;
  for (const std::string& field : in) out += " " + field;
  out += " " + reference::evaluate<native_extended>(kind, in) + "\n";
}

std::string generate() {
  reset_x87();
  std::mt19937_64 random{seed};
  std::string out =
      "# The x87's own results at 64-bit precision, round to nearest, exceptions masked.\n"
      "# Written by reference_vectors_generate (tests/); regenerate it, never edit it.\n";
  for (double guess : first_guesses(random)) add_line(out, "solve", {reference::text(guess)});
  for (int i = 0; i < operand_pairs; ++i) {
    const operand a = random_operand(random);
    const operand b = random() % 4 == 0 ? a : random_operand(random);
    for (const char* kind : {"add", "sub", "mul", "div"})
      add_line(out, kind, {reference::text(a), reference::text(b)});
  }
  for (int i = 0; i < conversions; ++i)
    add_line(out, "to_double", {reference::text(random_operand(random))});
  for (const char* kind : {"load", "sqrt", "func"}) {
    for (int i = 0; i < double_cases; ++i)
      add_line(out, kind, {reference::text(random_double(random))});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  return write_or_check(argc, argv, "reference_vectors_generate", "the x87", generate);
}
