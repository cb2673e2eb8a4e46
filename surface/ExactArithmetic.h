// Arithmetic that gives the results of 80-bit extended evaluation (64-bit
// significand, round to nearest, ties to even) with nothing but IEEE 754
// single and double precision and integers, so that every CPU computes the
// same bits as the x87.
//
// What the rest of the program relies on, checked here at build time, put
// in place around the arithmetic (FloatingPointState.h) or, what cannot be
// set while the program runs, checked by FloatingPointFault():
//   - float and double are IEEE 754 binary32 and binary64;
//   - double arithmetic is carried out in double (FLT_EVAL_METHOD 0), or,
//     where it is not (the x87 of 32-bit x86), in the 64-bit significand of
//     long double, and the extended forms are used as written;
//   - rounding to nearest, ties to even;
//   - subnormals are kept: no flush-to-zero, no denormals-are-zero;
//   - no floating-point traps;
//   - no fused multiply-add: every product is rounded before it is added
//     (the build passes -ffp-contract=off): a property of the build, which
//     FloatingPointFault() checks.
#pragma once

#include <cfloat>
#include <cstdint>
#include <limits>

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "tolvane needs IEEE 754 single and double precision");
static_assert(std::numeric_limits<float>::digits == 24 && std::numeric_limits<double>::digits == 53,
              "tolvane needs IEEE 754 binary32 and binary64");
#if FLT_EVAL_METHOD == 0
#define TOLVANE_EXTENDED_EVALUATION 0
#elif FLT_EVAL_METHOD == 2 && LDBL_MANT_DIG == 64
// Every float and double expression is evaluated in the x87's extended
// format: the surface arithmetic is then written out in long double.
#define TOLVANE_EXTENDED_EVALUATION 1
#else
#error "tolvane needs double arithmetic in double (FLT_EVAL_METHOD 0) or in x87 extended precision"
#endif

// The quotient numerator / denominator as the x87 forms it and stores it as
// a double: the exact quotient rounded to a 64-bit significand, then that
// rounded to 53 bits, both to nearest with ties to even. Exact integer long
// division, the same on every CPU. A plain double division rounds the exact
// quotient once, to 53 bits, and differs where the first rounding lands on
// a tie of the second. denominator not 0.
double ExtendedQuotient(uint64_t numerator, uint32_t denominator);

#if !TOLVANE_EXTENDED_EVALUATION
// The float nearest to the exact sum a + b (ties to even), from double
// arithmetic: the rounded double sum, corrected by its exact error where it
// lies exactly halfway between two floats. Without the correction, rounding
// the double sum to float would round twice. Needs double arithmetic in
// double.
float NearestFloatToSum(double a, double b);
#endif

// Null when the build computes as the program needs: products rounded
// before they are added, not fused; otherwise a sentence saying what is
// wrong. Rounding and subnormals are no part of it: they are set where the
// arithmetic runs.
const char* FloatingPointFault();
