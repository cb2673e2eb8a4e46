// The general format (ffGeneral) conversion: a table of exact cases and a
// property test against an independent rounding by the C library.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "platform/vcl/floattext.h"

namespace {

using tolvane::platform::FormatGeneral;

struct Case {
  double value;
  int precision;
  char separator;
  const char* expected;
  const char* note;  // exact value or why the row is there
};

// The program's rate: 1000 * frames / ms in 80-bit extended, then rounded
// to double precision.
const double kRate1234In2016 = static_cast<double>(1000.0L * 1234 / 2016);

const Case kCases[] = {
    // The caption's own examples.
    {1000.0 * 120 / 2000, 15, '.', "60", "120 frames in 2000 ms"},
    {kRate1234In2016, 15, '.', "612.103174603175", "1234 frames in 2016 ms"},
    {0x1.320d34d34d34dp+9, 15, '.', "612.103174603175", "612.10317460317457971..."},
    {kRate1234In2016, 15, ',', "612,103174603175", "comma separator"},
    {0.5, 15, ',', "0,5", "comma separator"},
    {1.5e20, 15, ',', "1,5E20", "comma separator, exponent notation"},
    {5e-5, 15, '.', "5E-5", "5.00000000000000002396e-5"},

    // Plain values.
    {1.0, 15, '.', "1", ""},
    {100.0, 15, '.', "100", "integer zeros are kept"},
    {123.456, 15, '.', "123.456", ""},
    {0.1, 15, '.', "0.1", "0.1000000000000000055..."},
    {0.00012, 15, '.', "0.00012", "zeros after the separator"},
    {-1.5, 15, '.', "-1.5", "negative"},
    {-0.00012, 15, '.', "-0.00012", "negative fixed below 1"},
    {-5e-5, 15, '.', "-5E-5", "negative exponent notation"},
    {1e100, 15, '.', "1E100", ""},
    {1e-100, 15, '.', "1E-100", ""},
    {std::numeric_limits<double>::max(), 15, '.', "1.79769313486232E308", "largest double"},
    {std::numeric_limits<double>::min(), 15, '.', "2.2250738585072E-308",
     "smallest normal 2.22507385850720138...e-308"},
    {std::numeric_limits<double>::denorm_min(), 15, '.', "4.94065645841247E-324",
     "smallest subnormal 4.9406564584124654...e-324"},
    {0.0, 15, '.', "0", "zero"},
    {-0.0, 15, '.', "0", "negative zero"},
    {std::numeric_limits<double>::quiet_NaN(), 15, '.', "NAN", ""},
    {std::numeric_limits<double>::infinity(), 15, '.', "INF", ""},
    {-std::numeric_limits<double>::infinity(), 15, '.', "-INF", ""},

    // Rounding at the 15th significant digit, from the exact binary value.
    {0.1 + 0.2, 15, '.', "0.3", "0.30000000000000004440..."},
    {1.23456789012345678, 15, '.', "1.23456789012346", "1.23456789012345669043..."},
    {2.0 / 3.0, 15, '.', "0.666666666666667", "0.66666666666666662965..."},
    {0.999999999999999999, 15, '.', "1", "the literal is 1.0 itself"},
    {0x1.ffffffffffffcp-1, 15, '.', "1", "0.99999999999999955591...: carry to 1"},
    {0x1.ffffffffffffbp-1, 15, '.', "0.999999999999999", "0.99999999999999944488..."},
    {0x1.3ffffffffffffp+3, 15, '.', "10", "9.99999999999999822364...: carry"},
    {0x1.3fffffffffffep+3, 15, '.', "10", "9.99999999999999644728...: carry"},
    // The literal 9.999999999999995 is 9.99999999999999467092...: its 16th
    // digit is a 4, so no carry (rounding twice, to 16 and then 15 digits,
    // would wrongly give 10).
    {9.999999999999995, 15, '.', "9.99999999999999", "9.99999999999999467092..."},
    {0x1.3fffffffffffdp+3, 15, '.', "9.99999999999999", "same double, hex"},
    // Exact ties (a 16th digit of 5 followed by nothing): round up, where
    // round-half-even would round down.
    {123456789012344.5, 15, '.', "123456789012345", "exact tie, 344.5 -> 345"},
    {1000000000000005.0, 15, '.', "1.00000000000001E15", "exact tie, 1e15+5"},
    {-1000000000000005.0, 15, '.', "-1.00000000000001E15", "exact tie, negative"},
    {1000000000000001.0, 15, '.', "1E15", "16th digit 1"},
    {1000000000000006.0, 15, '.', "1.00000000000001E15", "16th digit 6"},
    {2.5, 1, '.', "3", "exact tie, precision 1"},
    {0.125, 2, '.', "0.13", "exact tie, precision 2"},
    {0.375, 2, '.', "0.38", "exact tie, precision 2"},

    // The lower edge at 0.0001.
    {0.0001, 15, '.', "0.0001", "1.00000000000000004792e-4"},
    {0x1.a36e2eb1c432cp-14, 15, '.', "0.0001", "9.99999999999999912396e-5 rounds up to 1E-4"},
    {0x1.a36e2eb1c4329p-14, 15, '.', "0.0001", "9.99999999999999505820e-5 rounds up to 1E-4"},
    {0x1.a36e2eb1c4328p-14, 15, '.', "9.99999999999999E-5",
     "9.99999999999999370295e-5, largest double below"},
    {0.0000999999, 15, '.', "9.99999E-5", ""},
    {0.00010000000000000005, 15, '.', "0.0001", ""},
    {0.000123456789012345678, 15, '.', "0.000123456789012346", "15 digits after 3 zeros"},

    // The upper edge at 10^15.
    {999999999999999.0, 15, '.', "999999999999999", "largest 15-digit integer"},
    {0x1.c6bf52633fffbp+49, 15, '.', "999999999999999", "999999999999999.375"},
    {999999999999999.5, 15, '.', "1E15", "exact tie rounds up to 10^15"},
    {999999999999999.9, 15, '.', "1E15", "999999999999999.875 rounds to 10^15"},
    {1e15, 15, '.', "1E15", "10^15"},
    {99999999999999.95, 15, '.', "100000000000000", "99999999999999.953125 carries"},
    {123456789012345.6, 15, '.', "123456789012346", "123456789012345.625"},
    {1e14, 15, '.', "100000000000000", ""},

    // Other precisions.
    {1.5e20, 7, '.', "1.5E20", "no '+' sign"},
    {5e-5, 7, '.', "5E-5", "no leading zeros in the exponent"},
    {12345678.0, 7, '.', "1.234568E7", "at 10^7 for precision 7"},
    {9999999.0, 7, '.', "9999999", "below 10^7 for precision 7"},
    {9999999.5, 7, '.', "1E7", "rounds to 10^7"},
    {1234567.85, 7, '.', "1234568", ""},
    {0.00012345678, 7, '.', "0.0001234568", ""},
    {3.14159265358979, 3, '.', "3.14", ""},
    {1.0 / 3.0, 17, '.', "0.33333333333333331", "17 digits"},
    {0.1, 20, '.', "0.10000000000000000555", "20 digits of the exact value"},
    {1e23, 17, '.', "9.9999999999999992E22", "1e23 is 99999999999999991611392"},
};

TEST(FormatGeneral, Table) {
  for (const Case& c : kCases) {
    char hex[64];
    std::snprintf(hex, sizeof hex, "%a", c.value);
    EXPECT_EQ(FormatGeneral(c.value, c.precision, c.separator), c.expected)
        << "value " << hex << " (" << c.note << "), precision " << c.precision << ", separator '" << c.separator
        << "'";
  }
}

// The exact decimal value's digits from the C library (glibc prints exact
// digits for any precision; 780 > the at most 767 significant digits of a
// double). True when rounding to 15 digits is an exact tie, i.e. the 16th
// digit is 5 and nothing follows: there round-half-even (printf) and
// round-half-up (the class library) differ.
bool IsTieAt15Digits(double value) {
  char buf[800];
  std::snprintf(buf, sizeof buf, "%.780e", std::fabs(value));
  // "d.ddd...e+xx": digit k (0-based) is at buf[k + 1] for k >= 1.
  if (buf[16] != '5') return false;
  for (const char* p = buf + 17; *p != 'e'; ++p) {
    if (*p != '0') return false;
  }
  return true;
}

// Significant digits (no trailing zeros) and the decimal exponent of the
// first of them, from "[-]ddd[.ddd][E[-]n]" (ours) or "d.ddde[+-]nn" (printf).
std::pair<std::string, int> Decompose(const std::string& text) {
  std::string body = text[0] == '-' ? text.substr(1) : text;
  int exponent = 0;
  const std::size_t e = body.find_first_of("Ee");
  if (e != std::string::npos) {
    exponent = std::atoi(body.c_str() + e + 1);
    body.resize(e);
  }
  const std::size_t point = body.find('.');
  const std::size_t int_digits = point == std::string::npos ? body.size() : point;
  std::string all = body.substr(0, int_digits);
  if (point != std::string::npos) all += body.substr(point + 1);
  const std::size_t leading = all.find_first_not_of('0');
  if (leading == std::string::npos) return {"0", 0};
  std::string digits = all.substr(leading);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, static_cast<int>(int_digits) - 1 - static_cast<int>(leading) + exponent};
}

void CheckAgainstPrintf(double value, int* ties) {
  if (!std::isfinite(value)) return;
  const std::string text = FormatGeneral(value, 15, '.');
  char hex[64];
  std::snprintf(hex, sizeof hex, "%a", value);
  if (value == 0) {
    EXPECT_EQ(text, "0") << hex;
    return;
  }
  // printf rounds exact ties to even; the class library rounds them up (away
  // from zero). One ulp further from zero is past the tie but far from the
  // next rounding boundary, so printf rounds that the way a tie must go.
  double reference_value = value;
  if (IsTieAt15Digits(value)) {
    ++*ties;
    reference_value = std::nextafter(value, std::copysign(HUGE_VAL, value));
  }
  char reference[64];
  std::snprintf(reference, sizeof reference, "%.14e", reference_value);
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  ASSERT_EQ(*end, '\0') << text;
  const double rounded = std::strtod(reference, nullptr);
  EXPECT_EQ(parsed, rounded) << hex << ": " << text << " vs " << reference;
  // The same decimal, digit for digit (strtod alone would let two decimals
  // pass that round to one subnormal).
  EXPECT_EQ(Decompose(text), Decompose(reference)) << hex << ": " << text << " vs " << reference;
  // Notation from the magnitude of the rounded value.
  const double magnitude = std::fabs(rounded);
  const bool fixed = magnitude >= 0.0001 && magnitude < 1e15;
  EXPECT_EQ(text.find('E') == std::string::npos, fixed) << hex << ": " << text;
  // No trailing zeros in the digits after the separator or in the mantissa.
  const std::size_t mantissa_end = fixed ? text.size() : text.find('E');
  if (text.find('.') != std::string::npos) {
    EXPECT_NE(text[mantissa_end - 1], '0') << text;
    EXPECT_NE(text[mantissa_end - 1], '.') << text;
  }
  EXPECT_EQ(text[0] == '-', value < 0) << text;
}

TEST(FormatGeneral, AgreesWithPrintfOnRandomDoubles) {
  std::mt19937_64 random(20240611);
  int ties = 0;
  // Uniform over the bit patterns: every binade, subnormals included.
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    CheckAgainstPrintf(value, &ties);
  }
  // Around the two notation edges and the range of frame rates.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 50000; ++i) {
    CheckAgainstPrintf(std::ldexp(0.5 + unit(random), -14), &ties);  // near 1e-4
    CheckAgainstPrintf(std::ldexp(0.5 + unit(random), 50), &ties);   // near 1e15
    CheckAgainstPrintf(0.9999 + unit(random) * 1e-3, &ties);
  }
  // Frame rates as the program forms them.
  std::uniform_int_distribution<std::uint32_t> frames(0, 2000000);
  std::uniform_int_distribution<std::uint32_t> ms(2000, 100000);
  for (int i = 0; i < 50000; ++i) {
    const long double f = static_cast<float>(frames(random));
    CheckAgainstPrintf(static_cast<double>(1000.0L * f / ms(random)), &ties);
  }
  // Near 10^15 (a spacing of 1/8 or 1/4) many doubles are exact ties.
  EXPECT_GT(ties, 1000);
}

// Exact ties against a rule of their own: the 15-digit neighbour above.
TEST(FormatGeneral, ExactTiesRoundUp) {
  int checked = 0;
  // 16-digit integers ending in 5 (exact doubles below 2^53): exponent
  // notation, d.dddE15.
  for (std::int64_t n = 1000000000000005; n < 9007199254740992; n += 77777777777770) {
    const double value = static_cast<double>(n);
    ASSERT_TRUE(IsTieAt15Digits(value)) << n;
    const std::string up = std::to_string((n + 5) / 10);  // 15 digits, half up
    std::string digits = up;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string expected = digits.substr(0, 1);
    if (digits.size() > 1) expected += "." + digits.substr(1);
    expected += "E15";
    EXPECT_EQ(FormatGeneral(value, 15, '.'), expected) << n;
    EXPECT_EQ(FormatGeneral(-value, 15, '.'), "-" + expected) << n;
    ++checked;
  }
  // 15-digit integers plus one half (exact doubles below 2^52): fixed
  // notation, rounding up to the next integer.
  for (std::int64_t n = 100000000000000; n < 1000000000000000; n += 7777777777777) {
    const double value = static_cast<double>(n) + 0.5;
    ASSERT_TRUE(IsTieAt15Digits(value)) << n;
    const std::string expected = n + 1 == 1000000000000000 ? "1E15" : std::to_string(n + 1);
    EXPECT_EQ(FormatGeneral(value, 15, '.'), expected) << n << ".5";
    ++checked;
  }
  EXPECT_GT(checked, 150);
}

}  // namespace
