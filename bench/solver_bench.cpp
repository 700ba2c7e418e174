// The cost of one call of the solver in extended arithmetic, against the floor: the same
// loop with every operation in double.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#if defined(BENCH_NATIVE_X87)
#include "extended/native_x87.h"
#endif
#if defined(BENCH_EMULATED_MPFR)
#include "extended/emulated_mpfr.h"
#endif
#include "evaluations.h"
#include "stephensen_loop.h"

namespace {

// First guesses that take three to six passes.
constexpr double first_guesses[] = {1.5, 0.0, 10.0, 100.0, -0.9, -0.99, 1.25, 1e200};

template <class X>
double solve_in(double x0) {
  return stephensen_loop::solve<X>(x0, stephensen_loop::func<X>).root;
}

template <double (*solve)(double)>
void per_call(benchmark::State& state) {
#if defined(BENCH_NATIVE_X87)
  reset_x87();
#endif
  std::size_t i = 0;
  for (auto _ : state) {
    double guess = first_guesses[i++ % std::size(first_guesses)];
    benchmark::DoNotOptimize(guess);
    benchmark::DoNotOptimize(solve(guess));
  }
  state.SetItemsProcessed(state.iterations());
}

#if defined(BENCH_NATIVE_X87)
BENCHMARK(per_call<solve_in<native_extended>>)->Name("stephensen/native x87");
#endif
#if defined(BENCH_EMULATED_MPFR)
BENCHMARK(per_call<solve_in<emulated_extended>>)->Name("stephensen/emulated on MPFR");
#endif
// The same passes with every result rounded to double at once: the floor for the loop.
BENCHMARK(per_call<solve_in<all_in_double>>)->Name("stephensen/all-double floor");

}  // namespace
