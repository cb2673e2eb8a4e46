// Reader for form resources in the class library's text form format.
//
// The format is read line by line: every line is blank, "object Name: TClass",
// "end" or "Name = value". The only value that may go on over more than one
// line is a string continued with '+' at the end of a line. Keywords are
// matched without regard to case, as the class library does.
#include "platform/vcl/dfm.h"

#include <charconv>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace tolvane::platform::dfm {

namespace {

// A decimal floating-point number of the form the reader has checked
// (digits, a point, an exponent), as std::from_chars reads it. The C++
// library of the browser build (LLVM 14's libc++) has no floating-point
// from_chars; there strtod reads it, in the "C" locale that build always has.
std::from_chars_result ReadDouble(const char* first, const char* last, double& value) {
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 200000
  const std::string text(first, last);
  char* end = nullptr;
  errno = 0;
  const double read = std::strtod(text.c_str(), &end);
  const char* ptr = first + (end - text.c_str());
  if (ptr == first) return {first, std::errc::invalid_argument};
  if (errno == ERANGE) return {ptr, std::errc::result_out_of_range};
  value = read;
  return {ptr, std::errc()};
#else
  return std::from_chars(first, last, value);
#endif
}

std::string FormatWhat(const std::string& resource, int line,
                       const std::string& message) {
  return resource + ":" + std::to_string(line) + ": " + message;
}

// Deeper nesting than any real form has; keeps hostile input from using up
// the stack.
constexpr int kMaxDepth = 100;

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Parser {
 public:
  Parser(std::string_view text, std::string_view resource)
      : text_(text), resource_(resource) {
    // A UTF-8 byte order mark is allowed before the first line.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  Object ParseResource() {
    if (!SkipBlankLines()) Fail(LastLine(), "empty resource: expected 'object'");
    const int line = line_;
    const std::string_view word = ReadIdent();
    RejectUnsupportedObject(word, line);
    if (!SameText(word, "object")) {
      Fail(line, "expected 'object' at the start of the resource");
    }
    Object root = ParseObject(line, 0);
    if (SkipBlankLines()) Fail(line_, "unexpected text after the last 'end'");
    return root;
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& message) const {
    throw ParseError(resource_, line, message);
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool AtLineEnd() const { return AtEnd() || text_[pos_] == '\n'; }

  // Spaces within a line. '\r' counts as one, so CRLF line ends work.
  void SkipSpaces() {
    while (!AtEnd()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') break;
      ++pos_;
    }
  }

  // Moves past the '\n' at the current position, if any.
  void NextLine() {
    if (!AtEnd()) {
      ++pos_;
      ++line_;
    }
  }

  // Skips blank lines; true if something other than the end of the text
  // follows, with the position on its first non-space character.
  bool SkipBlankLines() {
    for (;;) {
      SkipSpaces();
      if (AtEnd()) return false;
      if (text_[pos_] != '\n') return true;
      NextLine();
    }
  }

  // The line of the last non-space character of the text (1 if none): where
  // errors about the end of the text are reported.
  int LastLine() const {
    std::size_t last = text_.size();
    while (last > 0) {
      const char c = text_[last - 1];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' &&
          c != '\v') {
        break;
      }
      --last;
    }
    int line = 1;
    for (std::size_t i = 0; i < last; ++i) {
      if (text_[i] == '\n') ++line;
    }
    return line;
  }

  std::string_view ReadIdent() {
    const std::size_t start = pos_;
    if (!IsIdentStart(Peek())) return {};
    while (IsIdentChar(Peek())) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // Ident ('.' Ident)*; the position is on an identifier's first character.
  std::string ReadDottedName(int line, const char* what) {
    std::string name(ReadIdent());
    while (Peek() == '.') {
      ++pos_;
      const std::string_view part = ReadIdent();
      if (part.empty()) Fail(line, std::string("bad ") + what + " '" + name + ".'");
      name += '.';
      name += part;
    }
    return name;
  }

  void RejectUnsupportedObject(std::string_view word, int line) const {
    if (SameText(word, "inherited")) {
      Fail(line, "'inherited' objects are not supported");
    }
    if (SameText(word, "inline")) {
      Fail(line, "'inline' objects are not supported");
    }
  }

  // After the keyword "object".
  Object ParseObject(int line, int depth) {
    if (depth > kMaxDepth) Fail(line, "objects nested too deeply");
    Object obj;
    obj.line = line;
    SkipSpaces();
    obj.name = std::string(ReadIdent());
    if (obj.name.empty()) Fail(line, "expected an object name after 'object'");
    SkipSpaces();
    if (Peek() != ':') {
      Fail(line, "expected ':' and a class name after 'object " + obj.name + "'");
    }
    ++pos_;
    SkipSpaces();
    obj.className = std::string(ReadIdent());
    if (obj.className.empty()) {
      Fail(line, "expected a class name after 'object " + obj.name + ":'");
    }
    SkipSpaces();
    if (!AtLineEnd()) {
      Fail(line, "unexpected text after 'object " + obj.name + ": " +
                     obj.className + "'");
    }
    NextLine();
    ParseBody(obj, depth);
    return obj;
  }

  // Properties and children up to and including the object's "end".
  void ParseBody(Object& obj, int depth) {
    for (;;) {
      if (!SkipBlankLines()) {
        Fail(LastLine(), "missing 'end' for object '" + obj.name +
                             "' (begun on line " + std::to_string(obj.line) +
                             ")");
      }
      const int line = line_;
      if (!IsIdentStart(Peek())) {
        Fail(line, "expected 'Name = value', 'object' or 'end'");
      }
      const std::size_t start = pos_;
      const std::string_view word = ReadIdent();
      if (SameText(word, "end")) {
        SkipSpaces();
        if (!AtLineEnd()) Fail(line, "unexpected text after 'end'");
        NextLine();
        return;
      }
      if (SameText(word, "object")) {
        obj.children.push_back(ParseObject(line, depth + 1));
        continue;
      }
      RejectUnsupportedObject(word, line);
      pos_ = start;
      ParseProperty(obj);
    }
  }

  void ParseProperty(Object& obj) {
    Property prop;
    prop.line = line_;
    prop.name = ReadDottedName(prop.line, "property name");
    SkipSpaces();
    if (Peek() != '=') {
      Fail(prop.line, "expected '=' after the property name '" + prop.name + "'");
    }
    ++pos_;
    SkipSpaces();
    if (AtLineEnd()) Fail(prop.line, "missing value for property '" + prop.name + "'");
    prop.value = ParseValue(prop.name);
    SkipSpaces();
    if (!AtLineEnd()) {
      Fail(line_, "unexpected text after the value of '" + prop.name + "'");
    }
    NextLine();
    obj.properties.push_back(std::move(prop));
  }

  Value ParseValue(const std::string& name) {
    const char c = Peek();
    if (c == '\'' || c == '#') return ParseString();
    if (c == '[') return ParseSet(name);
    if (c == '-' || c == '$' || IsDigit(c)) return ParseNumber(name);
    if (IsIdentStart(c)) {
      Value v;
      v.kind = Value::Kind::Identifier;
      v.text = ReadDottedName(line_, "identifier");
      return v;
    }
    if (c == '<') {
      Fail(line_, "item lists '<...>' are not supported (property '" + name + "')");
    }
    if (c == '{') {
      Fail(line_, "binary data '{...}' is not supported (property '" + name + "')");
    }
    if (c == '(') {
      Fail(line_, "value lists '(...)' are not supported (property '" + name + "')");
    }
    Fail(line_, "bad value for property '" + name + "'");
  }

  Value ParseNumber(const std::string& name) {
    const int line = line_;
    const std::size_t start = pos_;
    Value v;
    const bool negative = Peek() == '-';
    if (negative) ++pos_;
    if (Peek() == '$') {
      ++pos_;
      std::uint64_t u = 0;
      int digits = 0;
      for (int d; (d = HexDigit(Peek())) >= 0; ++pos_) {
        if (digits > 0 || d != 0) ++digits;  // leading zeros are free
        if (digits > 16) {
          Fail(line, "hexadecimal number out of range for property '" + name + "'");
        }
        u = (u << 4) | static_cast<std::uint64_t>(d);
      }
      if (pos_ == start + (negative ? 2 : 1)) {
        Fail(line, "bad hexadecimal number for property '" + name + "'");
      }
      if (IsIdentChar(Peek()) || Peek() == '.') {
        Fail(line, "bad number for property '" + name + "'");
      }
      // Sixteen hex digits are the 64 bits of the value, as written.
      if (negative) u = 0 - u;
      v.kind = Value::Kind::Integer;
      v.integer = static_cast<std::int64_t>(u);
      return v;
    }
    if (!IsDigit(Peek())) Fail(line, "bad number for property '" + name + "'");
    while (IsDigit(Peek())) ++pos_;
    bool isFloat = false;
    if (Peek() == '.' && IsDigit(Peek(1))) {
      isFloat = true;
      ++pos_;
      while (IsDigit(Peek())) ++pos_;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      std::size_t p = 1;
      if (Peek(p) == '+' || Peek(p) == '-') ++p;
      if (IsDigit(Peek(p))) {
        isFloat = true;
        pos_ += p;
        while (IsDigit(Peek())) ++pos_;
      }
    }
    if (IsIdentChar(Peek()) || Peek() == '.') {
      Fail(line, "bad number for property '" + name + "'");
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (isFloat) {
      v.kind = Value::Kind::Float;
      const auto [ptr, ec] = ReadDouble(first, last, v.number);
      if (ec == std::errc::result_out_of_range) {
        Fail(line, "number out of range for property '" + name + "'");
      }
      if (ec != std::errc() || ptr != last) {
        Fail(line, "bad number for property '" + name + "'");
      }
    } else {
      v.kind = Value::Kind::Integer;
      const auto [ptr, ec] = std::from_chars(first, last, v.integer);
      if (ec == std::errc::result_out_of_range) {
        Fail(line, "integer out of range for property '" + name + "'");
      }
      if (ec != std::errc() || ptr != last) {
        Fail(line, "bad number for property '" + name + "'");
      }
    }
    return v;
  }

  // One #code: decimal or $hex, a Unicode code point (or half of a UTF-16
  // surrogate pair, as the class library writes characters beyond U+FFFF).
  std::uint32_t ParseCharCode() {
    ++pos_;  // '#'
    const bool hex = Peek() == '$';
    if (hex) ++pos_;
    std::uint32_t code = 0;
    bool any = false;
    bool tooBig = false;
    for (;;) {
      const int d = hex ? HexDigit(Peek()) : (IsDigit(Peek()) ? Peek() - '0' : -1);
      if (d < 0) break;
      any = true;
      ++pos_;
      if (!tooBig) {
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        if (code > kMaxCodePoint) tooBig = true;
      }
    }
    if (!any) Fail(line_, "bad character code: '#' must be followed by a number");
    if (IsIdentChar(Peek())) Fail(line_, "bad character code");
    if (tooBig) Fail(line_, "bad character code: beyond U+10FFFF");
    return code;
  }

  // Pieces 'text' and #code, adjacent; "+" joins the next pieces, on the
  // same line or the next.
  Value ParseString() {
    Value v;
    v.kind = Value::Kind::String;
    std::string& out = v.text;
    std::uint32_t pendingHigh = 0;  // a high surrogate waiting for its pair
    auto unpaired = [this]() {
      Fail(line_, "bad character code: unpaired UTF-16 surrogate");
    };
    for (;;) {
      while (Peek() == '\'' || Peek() == '#') {
        if (Peek() == '\'') {
          if (pendingHigh != 0) unpaired();
          ++pos_;
          for (;;) {
            if (AtEnd() || Peek() == '\n' || Peek() == '\r') {
              Fail(line_, "unterminated string");
            }
            const char c = text_[pos_];
            if (c == '\'') {
              if (Peek(1) == '\'') {
                out += '\'';
                pos_ += 2;
                continue;
              }
              ++pos_;
              break;
            }
            out += c;
            ++pos_;
          }
        } else {
          const std::uint32_t code = ParseCharCode();
          const bool high = code >= 0xD800 && code <= 0xDBFF;
          const bool low = code >= 0xDC00 && code <= 0xDFFF;
          if (pendingHigh != 0) {
            if (!low) unpaired();
            AppendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (code - 0xDC00));
            pendingHigh = 0;
          } else if (high) {
            pendingHigh = code;
          } else if (low) {
            unpaired();
          } else {
            AppendUtf8(out, code);
          }
        }
      }
      if (pendingHigh != 0) unpaired();
      SkipSpaces();
      if (Peek() != '+') break;
      const int plusLine = line_;
      ++pos_;
      SkipSpaces();
      if (AtLineEnd()) {
        NextLine();
        if (!SkipBlankLines()) Fail(plusLine, "'+' must be followed by a string");
      }
      if (Peek() != '\'' && Peek() != '#') {
        Fail(plusLine, "'+' must be followed by a string");
      }
    }
    return v;
  }

  Value ParseSet(const std::string& name) {
    const int line = line_;
    Value v;
    v.kind = Value::Kind::Set;
    ++pos_;  // '['
    SkipSpaces();
    if (Peek() == ']') {
      ++pos_;
      return v;
    }
    for (;;) {
      SkipSpaces();
      if (AtLineEnd()) Fail(line, "unterminated set: missing ']' (property '" + name + "')");
      const std::string_view item = ReadIdent();
      if (item.empty()) Fail(line, "bad set element (property '" + name + "')");
      v.items.emplace_back(item);
      SkipSpaces();
      if (Peek() == ']') {
        ++pos_;
        return v;
      }
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      if (AtLineEnd()) Fail(line, "unterminated set: missing ']' (property '" + name + "')");
      Fail(line, "expected ',' or ']' in set (property '" + name + "')");
    }
  }

  std::string_view text_;
  std::string resource_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

ParseError::ParseError(std::string resource, int line, const std::string& message)
    : std::runtime_error(FormatWhat(resource, line, message)),
      resource_(std::move(resource)),
      line_(line) {}

Object Parse(std::string_view text, std::string_view resourceName) {
  return Parser(text, resourceName).ParseResource();
}

}  // namespace tolvane::platform::dfm
