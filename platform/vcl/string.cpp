// Float to text, in the general format.
#include "platform/vcl/string.h"

#include "platform/vcl/floattext.h"

char DecimalSeparator = '.';
char (*DecimalSeparatorSource)() = nullptr;

AnsiString FloatToStr(double value) {
  if (DecimalSeparator == '\0') DecimalSeparator = DecimalSeparatorSource != nullptr ? DecimalSeparatorSource() : '.';
  // At 15 significant digits 0.1 + 0.2, stored as roughly 0.30000000000000004, comes out as 0.3
  // once trailing zeros are dropped.
  return AnsiString(tolvane::platform::FormatGeneral(value, 15, DecimalSeparator));
}
