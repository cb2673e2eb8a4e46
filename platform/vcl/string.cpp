// Float to text, in the general format.
#include "platform/vcl/string.h"

#include "platform/vcl/floattext.h"

char DecimalSeparator = '.';

AnsiString FloatToStr(double value) {
  return AnsiString(tolvane::platform::FormatGeneral(value, 15, DecimalSeparator));
}
