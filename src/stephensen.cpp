#include "stephensen.h"

#include "stephensen_loop.h"

extended func(double x) { return stephensen_loop::func<extended>(x); }

double stephensen(double x0) { return stephensen_with(x0, func); }

double stephensen_with(double x0, iteration_function g) { return stephensen_loop::solve(x0, g); }
