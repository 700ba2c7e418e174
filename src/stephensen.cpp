#include "stephensen.h"

#include "platform/console.h"
#include "stephensen_loop.h"

namespace {
constexpr char limit_warning[] =
    "Maximum number of iteration is exceeded \n result might not be valid";
}  // namespace

extended func(double x) { return stephensen_loop::func<extended>(x); }

void warn_at_pass_limit(int passes) {
  // The counter alone decides: a 100th pass that met the stopping test still warns.
  if (passes >= stephensen_loop::pass_limit) write_output(limit_warning);
}

double stephensen(double x0) {
  const stephensen_loop::outcome run = stephensen_loop::solve<extended>(x0, func);
  warn_at_pass_limit(run.passes);
  return run.root;
}
