#include "stephensen.h"

#include "platform/output.h"
#include "stephensen_loop.h"

namespace {
constexpr char limit_warning[] =
    "Maximum number of iteration is exceeded \n result might not be valid";
}  // namespace

extended func(double x) { return stephensen_loop::func<extended>(x); }

double stephensen(double x0, iteration_function g) {
  const stephensen_loop::outcome run = stephensen_loop::solve<extended>(x0, g);
  // The counter alone decides: a 100th pass that met the stopping test still warns. The
  // warning is not flushed: the result text follows it on the same stream.
  if (run.passes >= stephensen_loop::pass_limit) write_output(limit_warning);
  return run.root;
}
