// The class library's 8-bit reference-counted string, and float-to-text
// conversion in the general format with the user's decimal separator.
#pragma once

// The 8-bit reference-counted string. Text is in the program's ANSI code page
// (Windows-1251); the layer converts at the window system's edge.
class AnsiString {
 public:
  AnsiString() noexcept = default;
  AnsiString(const char* text);  // NOLINT: implicit, like the library's
  AnsiString(const char* text, int length);
  AnsiString(const AnsiString& other) noexcept;
  AnsiString(AnsiString&& other) noexcept;
  ~AnsiString();
  AnsiString& operator=(const AnsiString& other) noexcept;
  AnsiString& operator=(AnsiString&& other) noexcept;

  const char* c_str() const noexcept;  // never null
  int Length() const noexcept;

  AnsiString& operator+=(const AnsiString& other);
  AnsiString operator+(const AnsiString& other) const;
  friend AnsiString operator+(const char* left, const AnsiString& right);
  bool operator==(const AnsiString& other) const noexcept;
  bool operator!=(const AnsiString& other) const noexcept { return !(*this == other); }

 private:
  struct Rep;
  static Rep* Allocate(int length);
  void Release() noexcept;
  Rep* rep_ = nullptr;
};

// The user's decimal separator, read from the locale at start-up.
extern char DecimalSeparator;

// General format with 15 significant digits.
AnsiString FloatToStr(double value);
