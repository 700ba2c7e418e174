// Where does a first guess end? Sweeps first guesses through one Steffensen loop under three
// evaluations and counts how many end on the root, on the double above it, on NaN, or
// elsewhere:
//   this program       the build's extended backend, zero denominator mended;
//   first written      the same extended arithmetic with no guard on the denominator;
//   all in double      no guard, every operation rounded to double, sqrt correctly rounded.
// Every family of first guesses has a fixed seed and is drawn from mt19937_64's raw output
// with integer arithmetic (and exact scalings), so every tier and compiler counts the same.
//   outcome_sweep [--per-family N]          the table, in Markdown
//   outcome_sweep --bins [--per-bin N]      shares per bin, for the figure (gnuplot data)
//   ... --check FILE                        exit status 1 unless FILE holds exactly the output
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bits.h"
#include "evaluations.h"
#include "extended/configured_backend.h"
#include "generated_file.h"
#include "stephensen_loop.h"

using first_written = unguarded<extended>;

// The x87's root at 64 bits, as this program takes it.
template <>
first_written extended_sqrt<first_written>(double v) {
  return {extended_sqrt<extended>(v)};
}

namespace {

template <class X>
double solve(double x0) {
  return stephensen_loop::solve<X>(x0, stephensen_loop::func<X>).root;
}

constexpr int evaluation_count = 3;
constexpr const char* evaluation_names[evaluation_count] = {"this program", "first written",
                                                            "all in double"};
double (*const evaluations[evaluation_count])(double) = {solve<extended>, solve<first_written>,
                                                         solve<all_in_double>};

constexpr std::uint64_t one_bits = 0x3ff0000000000000ULL;
constexpr std::uint64_t largest_bits = 0x7fefffffffffffffULL;  // 1.7976931348623157e308
constexpr std::uint64_t neighbourhood = std::uint64_t{1} << 20;

enum outcome { on_root, above_root, not_a_number, elsewhere, outcome_count };

outcome classify(double r) {
  if (bits(r) == root_bits) return on_root;
  if (bits(r) == root_above_bits) return above_root;
  return std::isnan(r) ? not_a_number : elsewhere;
}

// A uniform draw from [low, high] of the bit patterns of positive doubles: within each binade
// uniform, across binades log-uniform.
double between_patterns(std::mt19937_64& random, std::uint64_t low, std::uint64_t high) {
  return from_bits(low + random() % (high - low + 1));
}

// A double uniform in (low, high): high - low, its product with u and the sum are each
// rounded once to double, the same everywhere; low itself (u = 0) is drawn again.
double uniform(std::mt19937_64& random, double low, double high) {
  for (;;) {
    const double x = low + (high - low) * unit(random);
    if (x > low && x < high) return x;
  }
}

struct counts {
  long n[evaluation_count][outcome_count] = {};
  long total = 0;
  void add(double guess) {
    for (int e = 0; e < evaluation_count; ++e) ++n[e][classify(evaluations[e](guess))];
    ++total;
  }
};

// A share in percent with two decimals, rounded half up in integers: the same text whatever
// the C library's printf does with halfway cases.
std::string percent(long count, long total) {
  const long long hundredths = (count * 10000LL * 2 + total) / (2LL * total);
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
  return text;
}

struct family {
  const char* name;
  std::uint64_t seed;
  double (*draw)(std::mt19937_64&);
};

const family families[] = {
    {"uniform in (−1, 100)", 1, [](std::mt19937_64& r) { return uniform(r, -1.0, 100.0); }},
    {"uniform in (−1, 3)", 2, [](std::mt19937_64& r) { return uniform(r, -1.0, 3.0); }},
    {"log-uniform in [1, 1.8e308]", 3,
     [](std::mt19937_64& r) { return between_patterns(r, one_bits, largest_bits); }},
    {"the root ± 2^20 doubles", 4,
     [](std::mt19937_64& r) {
       return between_patterns(r, root_bits - neighbourhood, root_bits + neighbourhood);
     }},
};

std::string table(long per_family) {
  std::string out =
      "| first guesses | evaluation | 1.4334276638638197 | 1.4334276638638199 | NaN | other |\n"
      "|---|---|--:|--:|--:|--:|\n";
  for (const family& f : families) {
    std::mt19937_64 random{f.seed};
    counts c;
    for (long i = 0; i < per_family; ++i) c.add(f.draw(random));
    for (int e = 0; e < evaluation_count; ++e) {
      out += std::string("| ") + (e == 0 ? f.name : "") + " | " + evaluation_names[e];
      for (int o = 0; o < outcome_count; ++o) out += " | " + percent(c.n[e][o], c.total) + "%";
      out += " |\n";
    }
  }
  out += "\n" + std::to_string(per_family) + " first guesses in each family.\n";
  return out;
}

// One line per bin: its bounds, then root, above and NaN shares for each evaluation.
void add_bin(std::string& out, double low, double high, const counts& c) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g %.17g", low, high);
  out += text;
  for (int e = 0; e < evaluation_count; ++e) {
    for (int o = on_root; o <= not_a_number; ++o) out += " " + percent(c.n[e][o], c.total);
  }
  out += "\n";
}

// Two data sets for gnuplot, apart by two blank lines: first guesses in (-1, 12) in bins of
// 0.05, and in [1, 1.8e308] in bins of one binade [2^k, 2^(k+1)).
std::string bins(long per_bin) {
  constexpr int linear_bins = 260;
  constexpr double linear_low = -1.0;
  constexpr double linear_width = 0.05;
  constexpr int binades = 1024;
  constexpr int fraction_bits = 52;
  std::string out = "# low high";
  for (const char* name : evaluation_names) {
    out += std::string(" | ") + name + ": root above NaN, in percent";
  }
  out += "\n";
  std::mt19937_64 random{5};
  for (int b = 0; b < linear_bins; ++b) {
    // Each bound is b * 0.05 rounded, then -1 added and rounded: two IEEE roundings, nothing
    // fused, so the same bounds for every compiler.
    const double low = linear_low + b * linear_width;
    const double high = linear_low + (b + 1) * linear_width;
    counts c;
    for (long i = 0; i < per_bin; ++i) c.add(uniform(random, low, high));
    add_bin(out, low, high, c);
  }
  out += "\n\n";
  for (int k = 0; k < binades; ++k) {
    const std::uint64_t low = one_bits + (std::uint64_t(k) << fraction_bits);
    const std::uint64_t high = low + (std::uint64_t{1} << fraction_bits) - 1;
    counts c;
    for (long i = 0; i < per_bin; ++i) c.add(between_patterns(random, low, high));
    add_bin(out, from_bits(low), k + 1 < binades ? from_bits(high + 1) : from_bits(high), c);
  }
  return out;
}

int usage() {
  std::fputs("usage: outcome_sweep [--per-family N | --bins [--per-bin N]] [--check FILE]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  reset_floating_point();
  bool want_bins = false;
  long sample = -1;
  const char* check = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--bins") {
      want_bins = true;
    } else if ((arg == "--per-family" || arg == "--per-bin") && i + 1 < argc) {
      sample = std::strtol(argv[++i], nullptr, 10);
      if (sample <= 0) return usage();
    } else if (arg == "--check" && i + 1 < argc) {
      check = argv[++i];
    } else {
      return usage();
    }
  }
  const std::string out =
      want_bins ? bins(sample > 0 ? sample : 1000) : table(sample > 0 ? sample : 5000);
  if (check == nullptr) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  if (read_file(check).find(out) != std::string::npos) return 0;
  std::fprintf(stderr, "%s does not hold what outcome_sweep writes now:\n%s", check, out.c_str());
  return 1;
}
