// Floating-point to text in the class library's general format, and the
// user's decimal separator.
#pragma once

#include <string>

namespace tolvane::platform {

// The general format (ffGeneral) of the class library:
//   - the value is rounded to `precision` significant decimal digits from its
//     exact binary value (a following digit of 5 or more rounds up),
//     trailing zeros are dropped;
//   - values from 0.0001 up to below 10^precision are written in fixed
//     notation, others in exponent notation: first digit, separator and
//     remaining digits if any, "E", a '-' for negative exponents (never '+'),
//     and the exponent's digits without leading zeros;
//   - negative values get a leading '-'; 0 is "0"; NaN and infinities are
//     "NAN", "INF" and "-INF".
// `separator` is the decimal separator.
std::string FormatGeneral(double value, int precision, char separator);

// The decimal separator of the user's locale, resolved from LC_ALL,
// LC_NUMERIC and LANG the way the C library resolves them, without touching
// the process's own locale. '.' where none is set or the locale is unknown.
char LocaleDecimalSeparator();

}  // namespace tolvane::platform
