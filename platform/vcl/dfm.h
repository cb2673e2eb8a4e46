// Reader for form resources in the class library's text form format:
//
//   object FormMain: TFormMain
//     Left = 258
//     Caption = 'Brellow'
//     Font.Style = []
//     object Timer1: TTimer
//       Enabled = False
//     end
//   end
//
// This is only the syntax. Mapping the tree onto components, properties and
// handlers is the form loader's job (forms.cpp), which reports unknown
// names with the line numbers kept here.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::platform::dfm {

struct Value {
  enum class Kind {
    Integer,     // 258, -11, $FF (hex)
    Float,       // 1.5
    String,      // 'text', #1063, 'a'#13'b', 'x' + 'y'; kept as UTF-8
    Identifier,  // clBtnFace, False, FormCreate, Font.Name-like dotted names
    Set,         // [] or [fsBold, fsItalic]
  };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  double number = 0.0;
  std::string text;                // String (UTF-8) or Identifier
  std::vector<std::string> items;  // Set
};

struct Property {
  std::string name;  // may be dotted: "Font.Height", "Constraints.MinWidth"
  Value value;
  int line = 0;  // 1-based line of the property's name
};

struct Object {
  std::string name;       // "FormMain"
  std::string className;  // "TFormMain"
  int line = 0;           // line of the "object" keyword
  std::vector<Property> properties;  // in file order
  std::vector<Object> children;      // nested objects, in file order
};

// A syntax error. what() reads "<resource>:<line>: <message>".
class ParseError : public std::runtime_error {
 public:
  ParseError(std::string resource, int line, const std::string& message);
  const std::string& resource() const { return resource_; }
  int line() const { return line_; }

 private:
  std::string resource_;
  int line_;
};

// Parses one resource text. resourceName is only used in error messages
// (for example "app/Tolvane.dfm"). Throws ParseError.
Object Parse(std::string_view text, std::string_view resourceName);

}  // namespace tolvane::platform::dfm
