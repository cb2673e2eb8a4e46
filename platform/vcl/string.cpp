// The reference-counted 8-bit string: copies share one buffer; the text is
// never changed in place while shared.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/vcl/string.h"

#include <string>

#include "platform/vcl/floattext.h"

struct AnsiString::Rep {
  int refs;
  int length;
  char text[1];
};

AnsiString::Rep* AnsiString::Allocate(int length) {
  void* memory = std::malloc(sizeof(Rep) + static_cast<std::size_t>(length));
  if (memory == nullptr) throw std::bad_alloc();
  Rep* rep = static_cast<Rep*>(memory);
  rep->refs = 1;
  rep->length = length;
  rep->text[length] = '\0';
  return rep;
}

AnsiString::AnsiString(const char* text) : AnsiString(text, text ? static_cast<int>(std::strlen(text)) : 0) {}

AnsiString::AnsiString(const char* text, int length) {
  if (text == nullptr || length <= 0) return;
  rep_ = Allocate(length);
  std::memcpy(rep_->text, text, static_cast<std::size_t>(length));
}

AnsiString::AnsiString(const AnsiString& other) noexcept : rep_(other.rep_) {
  if (rep_ != nullptr) ++rep_->refs;
}

AnsiString::AnsiString(AnsiString&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }

AnsiString::~AnsiString() { Release(); }

void AnsiString::Release() noexcept {
  if (rep_ != nullptr && --rep_->refs == 0) std::free(rep_);
  rep_ = nullptr;
}

AnsiString& AnsiString::operator=(const AnsiString& other) noexcept {
  if (rep_ != other.rep_) {
    Rep* rep = other.rep_;
    if (rep != nullptr) ++rep->refs;
    Release();
    rep_ = rep;
  }
  return *this;
}

AnsiString& AnsiString::operator=(AnsiString&& other) noexcept {
  if (this != &other) {
    Release();
    rep_ = other.rep_;
    other.rep_ = nullptr;
  }
  return *this;
}

const char* AnsiString::c_str() const noexcept { return rep_ != nullptr ? rep_->text : ""; }

int AnsiString::Length() const noexcept { return rep_ != nullptr ? rep_->length : 0; }

AnsiString AnsiString::operator+(const AnsiString& other) const {
  if (other.rep_ == nullptr) return *this;
  if (rep_ == nullptr) return other;
  AnsiString result;
  result.rep_ = Allocate(rep_->length + other.rep_->length);
  std::memcpy(result.rep_->text, rep_->text, static_cast<std::size_t>(rep_->length));
  std::memcpy(result.rep_->text + rep_->length, other.rep_->text, static_cast<std::size_t>(other.rep_->length));
  return result;
}

AnsiString& AnsiString::operator+=(const AnsiString& other) { return *this = *this + other; }

AnsiString operator+(const char* left, const AnsiString& right) { return AnsiString(left) + right; }

bool AnsiString::operator==(const AnsiString& other) const noexcept {
  if (rep_ == other.rep_) return true;
  if (Length() != other.Length()) return false;
  return std::memcmp(c_str(), other.c_str(), static_cast<std::size_t>(Length())) == 0;
}

// ---------------------------------------------------------------------------
// Float to text, in the general format.
char DecimalSeparator = '.';

AnsiString FloatToStr(double value) {
  const std::string text = tolvane::platform::FormatGeneral(value, 15, 0, DecimalSeparator);
  return AnsiString(text.c_str(), static_cast<int>(text.size()));
}
