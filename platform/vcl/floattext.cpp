// Floating-point to text in the class library's general format (ffGeneral),
// and the decimal separator of the user's locale.
//
// std::to_chars with a precision writes the exact decimal expansion of the
// double when asked for enough digits (no double has more than 767
// significant digits). That digit string is then rounded half up (a
// following digit of 5 or more rounds up, ties included), which is what the
// class library does and what printf's round-half-even does not do on exact
// ties.

#include "platform/vcl/floattext.h"

#if defined(_WIN32)
#include "platform/win32/win32.h"
#else
#include <langinfo.h>
#include <locale.h>
#endif

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tolvane::platform {

std::string FormatGeneral(double value, int precision, char separator) {
  // Classified from the bits, so that no floating-point option of the build
  // can take NaN or infinity for a number.
  std::uint64_t bits;
  static_assert(sizeof bits == sizeof value, "IEEE 754 binary64 expected");
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  if (((bits >> 52) & 0x7ff) == 0x7ff) {
    if ((bits & ((1ull << 52) - 1)) != 0) return "NAN";
    return negative ? "-INF" : "INF";
  }
  if ((bits << 1) == 0) return "0";  // +0 and -0

  // Not documented by the header: a precision below 1 is taken as 1.
  if (precision < 1) precision = 1;

  // "d.ddd...e[+-]xx" with 1 + kExactDigits digits: every digit of |value|
  // exactly, then zeros.
  constexpr int kExactDigits = 780;
  char buf[kExactDigits + 16];
  const double magnitude = negative ? -value : value;
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
  // The browser build's C++ library (LLVM 14's libc++) has no to_chars with
  // a precision; its C library's printf (musl's) writes exact digits too, and
  // always with a '.'.
  const char* const end = buf + std::snprintf(buf, sizeof buf, "%.*e", kExactDigits, magnitude);
#else
  const char* const end =
      std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, kExactDigits).ptr;
#endif
  std::string sig(1, buf[0]);
  sig.append(buf + 2, kExactDigits);
  // Decimal exponent of the first significant digit: |value| = d.ddd * 10^x.
  const char* exponent = buf + 2 + kExactDigits + 1;  // after the 'e'
  const bool negative_exponent = *exponent++ == '-';
  int x = 0;
  std::from_chars(exponent, end, x);
  if (negative_exponent) x = -x;

  // Round half up to `precision` significant digits.
  if (sig.size() > static_cast<std::size_t>(precision)) {
    const bool round_up = sig[precision] >= '5';
    sig.resize(precision);
    if (round_up) {
      std::size_t i = sig.size();
      while (i > 0 && sig[i - 1] == '9') sig[--i] = '0';
      if (i > 0) {
        ++sig[i - 1];
      } else {  // 99...9 carried into a new leading digit
        sig.assign(1, '1');
        ++x;
      }
    }
  }
  while (sig.size() > 1 && sig.back() == '0') sig.pop_back();

  std::string out;
  if (negative) out.push_back('-');
  if (x >= -4 && x < precision) {
    // Fixed notation: 0.0001 <= rounded value < 10^precision.
    if (x >= 0) {
      const std::size_t int_digits = static_cast<std::size_t>(x) + 1;
      if (sig.size() <= int_digits) {
        out += sig;
        out.append(int_digits - sig.size(), '0');
      } else {
        out.append(sig, 0, int_digits);
        out.push_back(separator);
        out.append(sig, int_digits, std::string::npos);
      }
    } else {
      out.push_back('0');
      out.push_back(separator);
      out.append(static_cast<std::size_t>(-x - 1), '0');
      out += sig;
    }
  } else {
    // Exponent notation.
    out.push_back(sig[0]);
    if (sig.size() > 1) {
      out.push_back(separator);
      out.append(sig, 1, std::string::npos);
    }
    out.push_back('E');
    if (x < 0) out.push_back('-');
    out += std::to_string(x < 0 ? -x : x);
  }
  return out;
}

#if defined(_WIN32)
// The user's decimal separator from the regional settings; '.' when it is
// not a single character.
char LocaleDecimalSeparator() {
  char separator[8] = {};
  const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator);
  return n == 2 ? separator[0] : '.';
}
#else
char LocaleDecimalSeparator() {
  // The C library's order for LC_NUMERIC: the first non-empty of these.
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* setting = std::getenv(variable);
    if (setting != nullptr && setting[0] != '\0') {
      name = setting;
      break;
    }
  }
  if (name == nullptr) return '.';

  // A locale object of our own: the process's locale stays as it is.
  locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return '.';  // unknown locale
  char separator = '.';
  const char* radix = nl_langinfo_l(RADIXCHAR, locale);
  if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') separator = radix[0];
  freelocale(locale);
  return separator;
}
#endif

}  // namespace tolvane::platform
