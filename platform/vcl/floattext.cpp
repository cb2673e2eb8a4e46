// Floating-point to text in the class library's general format (ffGeneral),
// and the decimal separator of the user's locale.
//
// The conversion works from the exact decimal expansion of the double, made
// here with a small big-integer in base 10^9 (no dependence on the C
// library's printf rounding): |v| = m * 2^e with an integer m, so
//   e >= 0:  |v| = (m * 2^e)              -- an integer of at most 309 digits
//   e <  0:  |v| = (m * 5^-e) * 10^e      -- at most 767 significant digits
// The digit string is then rounded half up (a following digit of 5 or more
// rounds up, ties included), which is what the class library does and what
// printf's round-half-even does not do on exact ties.

#include "platform/vcl/floattext.h"

#if defined(_WIN32)
#include "platform/win32/win32.h"
#else
#include <langinfo.h>
#include <locale.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tolvane::platform {
namespace {

constexpr std::uint32_t kLimbBase = 1000000000u;  // 10^9 per limb

// Little-endian limbs in base 10^9; multiplies in place by a factor below
// 2^31, so that limb * factor + carry stays below 2^63.
void MultiplySmall(std::vector<std::uint32_t>& limbs, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : limbs) {
    const std::uint64_t t = static_cast<std::uint64_t>(limb) * factor + carry;
    limb = static_cast<std::uint32_t>(t % kLimbBase);
    carry = t / kLimbBase;
  }
  while (carry != 0) {
    limbs.push_back(static_cast<std::uint32_t>(carry % kLimbBase));
    carry /= kLimbBase;
  }
}

// Multiplies by base^count, using the largest power of base below 2^31 per
// step (2^30 for base 2, 5^13 for base 5).
void MultiplyPower(std::vector<std::uint32_t>& limbs, std::uint32_t base, int count) {
  std::uint32_t chunk = 1;
  int chunk_count = 0;
  while (static_cast<std::uint64_t>(chunk) * base < (1ull << 31)) {
    chunk *= base;
    ++chunk_count;
  }
  while (count >= chunk_count) {
    MultiplySmall(limbs, chunk);
    count -= chunk_count;
  }
  std::uint32_t rest = 1;
  while (count-- > 0) rest *= base;
  if (rest != 1) MultiplySmall(limbs, rest);
}

std::string LimbsToDigits(const std::vector<std::uint32_t>& limbs) {
  std::string digits = std::to_string(limbs.back());
  char buf[10];
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    std::uint32_t limb = limbs[i];
    for (int k = 8; k >= 0; --k) {
      buf[k] = static_cast<char>('0' + limb % 10);
      limb /= 10;
    }
    digits.append(buf, 9);
  }
  return digits;
}

}  // namespace

std::string FormatGeneral(double value, int precision, int digits, char separator) {
  std::uint64_t bits;
  static_assert(sizeof bits == sizeof value, "IEEE 754 binary64 expected");
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((1ull << 52) - 1);

  if (biased_exponent == 0x7ff) {
    if (fraction != 0) return "NAN";
    return negative ? "-INF" : "INF";
  }
  if (biased_exponent == 0 && fraction == 0) return "0";  // +0 and -0

  // Not documented by the header: a precision below 1 is taken as 1, and a
  // negative exponent digit count as 0.
  if (precision < 1) precision = 1;
  if (digits < 0) digits = 0;

  // |value| = mantissa * 2^exponent exactly.
  std::uint64_t mantissa;
  int exponent;
  if (biased_exponent == 0) {
    mantissa = fraction;  // subnormal
    exponent = -1074;
  } else {
    mantissa = fraction | (1ull << 52);
    exponent = biased_exponent - 1075;
  }
  while ((mantissa & 1) == 0) {  // fewer factors of 5 to multiply in below
    mantissa >>= 1;
    ++exponent;
  }

  // Exact decimal: |value| = digit_string * 10^power10.
  std::vector<std::uint32_t> limbs;
  limbs.reserve(90);
  limbs.push_back(static_cast<std::uint32_t>(mantissa % kLimbBase));
  if (mantissa >= kLimbBase) limbs.push_back(static_cast<std::uint32_t>(mantissa / kLimbBase));
  int power10 = 0;
  if (exponent >= 0) {
    MultiplyPower(limbs, 2, exponent);
  } else {
    MultiplyPower(limbs, 5, -exponent);
    power10 = exponent;
  }
  std::string sig = LimbsToDigits(limbs);
  // Decimal exponent of the first significant digit: |value| = d.ddd * 10^x.
  int x = static_cast<int>(sig.size()) - 1 + power10;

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
    const std::string exp_digits = std::to_string(x < 0 ? -x : x);
    if (exp_digits.size() < static_cast<std::size_t>(digits)) {
      out.append(static_cast<std::size_t>(digits) - exp_digits.size(), '0');
    }
    out += exp_digits;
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
