// Reader for the program's form resources, in the class library's text form
// format:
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
// It reads what these resources are written in, and no more: a form whose
// objects are components without objects of their own; properties with
// dotted names; decimal integers, 'strings' (UTF-8, no quote inside),
// identifiers and the empty set []. Anything else is an error that names
// the line.
//
// This is only the syntax. Mapping the tree onto components, properties and
// handlers is the form loader's job (form_loader.cpp), which reports unknown
// names with the line numbers kept here.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::platform::dfm {

struct Value {
  enum class Kind {
    Integer,     // 258, -11
    String,      // 'text', kept as written (UTF-8)
    Identifier,  // clBtnFace, False, FormCreate
    Set,         // [] (the only set the resources hold)
  };
  Kind kind = Kind::Integer;
  int integer = 0;
  std::string text;  // String or Identifier
};

struct Property {
  std::string name;  // may be dotted: "Font.Height", "Constraints.MinWidth"
  Value value;
  int line = 0;  // 1-based
};

struct Object {
  std::string name;       // "FormMain"
  std::string className;  // "TFormMain"
  int line = 0;           // line of the "object" keyword
  std::vector<Property> properties;  // in file order
  std::vector<Object> children;      // the form's components, in file order
};

// A syntax error. what() reads "<resource>:<line>: <message>".
class ParseError : public std::runtime_error {
 public:
  ParseError(const std::string& resource, int line, const std::string& message);
};

// Parses one resource text. resourceName is only used in error messages
// (for example "app/Tolvane.dfm"). Throws ParseError.
Object Parse(std::string_view text, std::string_view resourceName);

}  // namespace tolvane::platform::dfm
