// Reader for the program's form resources, one line at a time: every line
// is blank, "object Name: TClass", "end" or "Name = value". Spaces, tabs and
// a '\r' before the line end are free, so CRLF copies read the same.
#include "platform/vcl/dfm.h"

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

namespace tolvane::platform::dfm {

namespace {

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Removes and returns the identifier at the start of s (empty if none).
std::string_view TakeIdent(std::string_view& s) {
  std::size_t n = 0;
  if (!s.empty() && IsIdentStart(s[0])) {
    while (n < s.size() && IsIdentChar(s[n])) ++n;
  }
  const std::string_view ident = s.substr(0, n);
  s.remove_prefix(n);
  return ident;
}

// True if s is `word` alone or followed by a space.
bool StartsWithWord(std::string_view s, std::string_view word) {
  return s.substr(0, word.size()) == word &&
         (s.size() == word.size() || s[word.size()] == ' ' || s[word.size()] == '\t');
}

class Reader {
 public:
  Reader(std::string_view text, std::string_view resource) : text_(text), resource_(resource) {}

  Object Read() {
    if (!NextLine()) Fail("empty resource: expected 'object'");
    if (!StartsWithWord(line_, "object")) Fail("expected 'object' at the start of the resource");
    Object form = ReadObject(0);
    if (NextLine()) Fail("unexpected text after the last 'end'");
    return form;
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const { throw ParseError(resource_, number_, message); }

  // The next line that is not blank, trimmed; false at the end of the text,
  // where errors name the last line that is not blank.
  bool NextLine() {
    while (pos_ < text_.size()) {
      std::size_t end = text_.find('\n', pos_);
      if (end == std::string_view::npos) end = text_.size();
      line_ = Trim(text_.substr(pos_, end - pos_));
      pos_ = end + 1;
      ++lines_;
      if (!line_.empty()) {
        number_ = lines_;
        return true;
      }
    }
    return false;
  }

  // From the line "object Name: TClass" up to and including its "end".
  // depth 0 is the form, 1 a component of it.
  Object ReadObject(int depth) {
    Object object;
    object.line = number_;
    std::string_view rest = Trim(line_.substr(6));  // after "object"
    object.name = std::string(TakeIdent(rest));
    if (object.name.empty()) Fail("expected an object name after 'object'");
    rest = Trim(rest);
    if (rest.empty() || rest[0] != ':') Fail("expected ':' and a class name after 'object " + object.name + "'");
    rest = Trim(rest.substr(1));
    object.className = std::string(TakeIdent(rest));
    if (object.className.empty()) Fail("expected a class name after 'object " + object.name + ":'");
    if (!Trim(rest).empty()) Fail("unexpected text after 'object " + object.name + ": " + object.className + "'");
    if (depth > 1) Fail("objects nested too deeply: a component holds no objects");

    for (;;) {
      if (!NextLine()) {
        Fail("missing 'end' for object '" + object.name + "' (begun on line " + std::to_string(object.line) + ")");
      }
      if (line_ == "end") return object;
      if (StartsWithWord(line_, "object")) {
        object.children.push_back(ReadObject(depth + 1));
      } else {
        object.properties.push_back(ReadProperty());
      }
    }
  }

  // "Name = value", the name possibly dotted.
  Property ReadProperty() {
    Property property;
    property.line = number_;
    std::string_view rest = line_;
    property.name = std::string(TakeIdent(rest));
    if (property.name.empty()) Fail("expected 'Name = value', 'object' or 'end'");
    while (!rest.empty() && rest[0] == '.') {
      rest.remove_prefix(1);
      const std::string_view part = TakeIdent(rest);
      if (part.empty()) Fail("bad property name '" + property.name + ".'");
      property.name += '.';
      property.name += part;
    }
    rest = Trim(rest);
    if (rest.empty() || rest[0] != '=') Fail("expected '=' after the property name '" + property.name + "'");
    rest = Trim(rest.substr(1));
    if (rest.empty()) Fail("missing value for property '" + property.name + "'");
    property.value = ReadValue(rest, property.name);
    if (!Trim(rest).empty()) Fail("unexpected text after the value of '" + property.name + "'");
    return property;
  }

  // Removes the value from the start of s.
  Value ReadValue(std::string_view& s, const std::string& name) {
    Value value;
    if (s[0] == '\'') {
      const std::size_t close = s.find('\'', 1);
      if (close == std::string_view::npos) Fail("unterminated string");
      value.kind = Value::Kind::String;
      value.text = std::string(s.substr(1, close - 1));
      s.remove_prefix(close + 1);
    } else if (s[0] == '[') {
      s = Trim(s.substr(1));
      if (s.empty() || s[0] != ']') Fail("only the empty set [] is supported (property '" + name + "')");
      value.kind = Value::Kind::Set;
      s.remove_prefix(1);
    } else if (s[0] == '-' || (s[0] >= '0' && s[0] <= '9')) {
      const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value.integer);
      if (error == std::errc::result_out_of_range) Fail("integer out of range for property '" + name + "'");
      if (error != std::errc() || (end != s.data() + s.size() && (IsIdentChar(*end) || *end == '.'))) {
        Fail("bad number for property '" + name + "'");
      }
      value.kind = Value::Kind::Integer;
      s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    } else if (IsIdentStart(s[0])) {
      value.kind = Value::Kind::Identifier;
      value.text = std::string(TakeIdent(s));
    } else {
      Fail("bad value for property '" + name + "'");
    }
    return value;
  }

  std::string_view text_;
  std::string resource_;
  std::size_t pos_ = 0;
  int lines_ = 0;          // lines read so far, blank ones too
  std::string_view line_;  // the current line, trimmed
  int number_ = 1;         // its 1-based number
};

}  // namespace

ParseError::ParseError(const std::string& resource, int line, const std::string& message)
    : std::runtime_error(resource + ":" + std::to_string(line) + ": " + message) {}

Object Parse(std::string_view text, std::string_view resourceName) { return Reader(text, resourceName).Read(); }

}  // namespace tolvane::platform::dfm
