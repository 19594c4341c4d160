// How the correctly rounded sine and cosine (ComputeSin and ComputeCos, in
// platform.h) get their results, for the tests and the benchmark: rounded to
// nearest, ties to even, so that every system moves the bullets by the same
// amounts. No C library maths.
#pragma once

#include "platform.h"

// A double-double estimate high + low of the exact value, within bound of it.
struct TrigEstimate {
    double high, low, bound;
};

// Estimates sin(x) by the fast path; false outside it (|x| < 2^-26, inf, NaN).
bool EstimateSin(double x, TrigEstimate *estimate);
// Estimates cos(x) by the fast path; false outside it (|x| < 2^-27, inf, NaN).
bool EstimateCos(double x, TrigEstimate *estimate);
// Rounds an estimate when its bound decides the rounding; false when it cannot.
bool RoundEstimate(const TrigEstimate &estimate, double *result);
// Returns sin(x) by the slow path alone (wide fixed point), for any double.
double ComputeSinSlowly(double x);
// Returns cos(x) by the slow path alone (wide fixed point), for any double.
double ComputeCosSlowly(double x);
