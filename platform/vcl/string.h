// The class library's 8-bit string, and float-to-text conversion in the
// general format with the user's decimal separator.
#pragma once

#include <string>

// The 8-bit string. Text is in the program's ANSI code page (Windows-1251);
// the layer converts at the window system's edge. What the program and its
// forms do with it: make it from text, join two, read it as a C string.
class AnsiString {
 public:
  AnsiString() = default;
  AnsiString(const char* text) : text_(text != nullptr ? text : "") {}  // NOLINT: implicit, like the library's
  explicit AnsiString(std::string text) : text_(std::move(text)) {}

  const char* c_str() const noexcept { return text_.c_str(); }  // never null

  friend AnsiString operator+(const AnsiString& left, const AnsiString& right) {
    return AnsiString(left.text_ + right.text_);
  }

 private:
  std::string text_;
};

// The user's decimal separator, read from the locale at start-up. Where
// reading it would hold up the start (a page: the browser sets up its
// language data for it), it is '\0' until the first number is formatted,
// which reads it from DecimalSeparatorSource, unless the program set it
// by then.
extern char DecimalSeparator;
extern char (*DecimalSeparatorSource)();

// General format with 15 significant digits.
AnsiString FloatToStr(double value);
