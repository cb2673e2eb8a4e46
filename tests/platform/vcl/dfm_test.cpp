// Tests of the form-resource reader (platform/vcl/dfm.h) and of the program's two
// form resources, app/Tolvane.dfm and app/Ask.dfm.
#include "platform/vcl/dfm.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/source_file.h"

namespace {

using tolvane::platform::dfm::Object;
using tolvane::platform::dfm::Parse;
using tolvane::platform::dfm::ParseError;
using tolvane::platform::dfm::Property;
using tolvane::platform::dfm::Value;
using tolvane::test::ReadSourceFile;

// A value as one unambiguous text: 258, -11, 'text' (the raw bytes),
// clBtnFace, [].
std::string Describe(const Value& v) {
  // Strings and identifiers both keep their content in `text`, so the added quotes are what
  // separate the string 'False' from the identifier False.
  switch (v.kind) {
    case Value::Kind::Integer: return std::to_string(v.integer);
    case Value::Kind::String: return "'" + v.text + "'";
    case Value::Kind::Identifier: return v.text;
    case Value::Kind::Set: return "[]";
  }
  // Reached only when `kind` matches no case above. No expected value in the tables is "?", so
  // such a property fails its comparison.
  return "?";
}

struct ExpectedProperty {
  std::string name;
  std::string value;  // as Describe writes it
};

// Filled by position in braces: name, class, properties, children. An object without children ends
// in {}. Both lists are compared by index, so they must be in file order.
struct ExpectedObject {
  std::string name;
  std::string className;
  std::vector<ExpectedProperty> properties;
  std::vector<ExpectedObject> children;
};

// Walks the parsed tree and the expected tree together, depth first. It does not look at line
// numbers; ExpectLinesMatch or the calling test checks those.
void ExpectObject(const Object& obj, const ExpectedObject& expected) {
  EXPECT_EQ(obj.name, expected.name);
  EXPECT_EQ(obj.className, expected.className) << obj.name;
  // The sizes must agree before the loop indexes both lists. A failed ASSERT returns from this
  // call only: this object's properties and children go unchecked, while the caller carries on
  // with the next sibling.
  ASSERT_EQ(obj.properties.size(), expected.properties.size()) << "object " << obj.name;
  for (std::size_t i = 0; i < expected.properties.size(); ++i) {
    EXPECT_EQ(obj.properties[i].name, expected.properties[i].name) << obj.name << " property #" << i;
    EXPECT_EQ(Describe(obj.properties[i].value), expected.properties[i].value)
        << obj.name << "." << expected.properties[i].name;
  }
  ASSERT_EQ(obj.children.size(), expected.children.size()) << "object " << obj.name;
  for (std::size_t i = 0; i < expected.children.size(); ++i) ExpectObject(obj.children[i], expected.children[i]);
}

// Element i is line i + 1 of the text. The '\n' is dropped but a '\r' before it would stay, and a
// final line end adds no empty last element.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Strips leading blanks only, which is enough for the prefix tests below. A blank line gives "".
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b);
}

// Every object and property carries the line on which the file has it.
void ExpectLinesMatch(const Object& obj, const std::vector<std::string>& lines) {
  // Line numbers count from 1, so both bounds are checked before `line - 1` is used as an index.
  ASSERT_GE(obj.line, 1);
  ASSERT_LE(static_cast<std::size_t>(obj.line), lines.size());
  // rfind with start position 0 can match only at position 0, which makes this a prefix test. It
  // expects exactly "object Name: Class" with single spaces, so it suits the program's own
  // resources but not the free layouts tested further down.
  EXPECT_EQ(Trim(lines[obj.line - 1]).rfind("object " + obj.name + ": " + obj.className, 0), 0u)
      << "line " << obj.line << ": " << lines[obj.line - 1];
  for (const Property& p : obj.properties) {
    ASSERT_GE(p.line, 1);
    ASSERT_LE(static_cast<std::size_t>(p.line), lines.size());
    // The " = " is part of the prefix, so a name that merely begins another one, as Text begins
    // TextHeight, does not match.
    EXPECT_EQ(Trim(lines[p.line - 1]).rfind(p.name + " = ", 0), 0u)
        << "line " << p.line << ": " << lines[p.line - 1];
  }
  for (const Object& child : obj.children) ExpectLinesMatch(child, lines);
}

// Puts '\r' before each '\n', so "a\nb" becomes "a\r\nb" and the number of lines stays the same.
// The input should have bare '\n' ends, since an existing '\r' would be doubled.
std::string WithCrlf(const std::string& lf) {
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// --- The program's form resources -----------------------------------------

// "Чувствительность мыши" and "Скорость движения", byte by byte.
const std::string kLabel1Caption =
    "\xD0\xA7\xD1\x83\xD0\xB2\xD1\x81\xD1\x82\xD0\xB2\xD0\xB8\xD1\x82\xD0\xB5"
    "\xD0\xBB\xD1\x8C\xD0\xBD\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C\x20\xD0\xBC\xD1"
    "\x8B\xD1\x88\xD0\xB8";
// The literal is split in the middle of a character: \xD0 ends the first piece and its second
// byte, \xB4, begins the next. Adjacent literals are joined, so the bytes still form valid UTF-8.
const std::string kLabel2Caption =
    "\xD0\xA1\xD0\xBA\xD0\xBE\xD1\x80\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C\x20\xD0"
    "\xB4\xD0\xB2\xD0\xB8\xD0\xB6\xD0\xB5\xD0\xBD\xD0\xB8\xD1\x8F";

// The run of font properties that both forms share, in file order. A dotted name such as
// Font.Height is one flat property name, not a nested object.
const std::vector<ExpectedProperty> kFont = {
    {"Font.Charset", "DEFAULT_CHARSET"}, {"Font.Color", "clWindowText"}, {"Font.Height", "-11"},
    {"Font.Name", "'MS Sans Serif'"},    {"Font.Style", "[]"},
};

// Takes `a` by value and appends to that copy, so kFont can be reused. Two nested calls build a
// form's list: the properties before the font, the font, then the rest.
std::vector<ExpectedProperty> Join(std::vector<ExpectedProperty> a, const std::vector<ExpectedProperty>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ResourceCase {
  const char* file;
  ExpectedObject form;
};

// Built at start-up from kFont and the two captions, which must stay defined above it: objects in
// one source file are initialized in order of definition. Adding, removing or moving a property in
// a .dfm file needs the same change here, and may shift the line numbers that the error cases
// below pass to WithLine.
const std::vector<ResourceCase> kResources = {
    {"app/Tolvane.dfm",
     {"FormMain", "TFormMain",
      Join(Join({{"Left", "258"}, {"Top", "192"}, {"Width", "648"}, {"Height", "507"},
                 {"Caption", "'Brellow'"}, {"Color", "clBtnFace"}},
                kFont),
           {{"OldCreateOrder", "False"}, {"PixelsPerInch", "96"}, {"TextHeight", "13"},
            {"OnCreate", "FormCreate"}, {"OnResize", "FormResize"}, {"OnPaint", "FormPaint"},
            {"OnClose", "FormClose"}, {"OnDestroy", "FormDestroy"}}),
      {{"Timer1", "TTimer",
        {{"Enabled", "False"}, {"OnTimer", "Timer1Timer"}, {"Left", "40"}, {"Top", "40"}}, {}}}}},
    {"app/Ask.dfm",
     {"Form1", "TForm1",
      Join(Join({{"Left", "248"}, {"Top", "200"}, {"BorderStyle", "bsDialog"}, {"Caption", "'Form1'"},
                 {"ClientWidth", "233"}, {"ClientHeight", "93"}, {"Constraints.MinWidth", "241"},
                 {"Constraints.MaxWidth", "241"}, {"Constraints.MinHeight", "120"},
                 {"Constraints.MaxHeight", "120"}, {"Color", "clBtnFace"}},
                kFont),
           {{"OldCreateOrder", "False"}, {"PixelsPerInch", "96"}, {"TextHeight", "13"}}),
      {
          {"Label1", "TLabel",
           {{"Left", "8"}, {"Top", "10"}, {"Width", "127"}, {"Height", "13"}, {"Caption", "'" + kLabel1Caption + "'"}},
           {}},
          {"Label2", "TLabel",
           {{"Left", "8"}, {"Top", "36"}, {"Width", "101"}, {"Height", "13"}, {"Caption", "'" + kLabel2Caption + "'"}},
           {}},
          {"Edit1", "TEdit",
           {{"Left", "144"}, {"Top", "8"}, {"Width", "41"}, {"Height", "21"}, {"TabOrder", "0"}}, {}},
          {"Edit2", "TEdit",
           {{"Left", "144"}, {"Top", "32"}, {"Width", "41"}, {"Height", "21"}, {"TabOrder", "1"}}, {}},
          {"BitBtn1", "TBitBtn",
           {{"Left", "80"}, {"Top", "64"}, {"Width", "75"}, {"Height", "25"}, {"TabOrder", "2"}, {"Kind", "bkOK"}},
           {}},
      }}},
};

// Each resource, and a CRLF copy of it, reads as every property and
// component in file order, each on its own line.
TEST(FormResources, ReadPropertyByPropertyOnTheirLines) {
  for (const ResourceCase& c : kResources) {
    const std::string text = ReadSourceFile(c.file);
    // Parsing must not depend on the line ends, so both copies are held to the same expectations.
    for (const std::string& copy : {text, WithCrlf(text)}) {
      SCOPED_TRACE(std::string(c.file) + (copy == text ? "" : " with CRLF line ends"));
      const Object form = Parse(copy, c.file);
      EXPECT_EQ(form.line, 1);
      ExpectObject(form, c.form);
      // The lines come from the unconverted text for both copies, so the CRLF copy has to yield
      // the same line numbers as the original.
      ExpectLinesMatch(form, Lines(text));
    }
  }
}

// --- Syntax ----------------------------------------------------------------

TEST(DfmSyntax, Values) {
  struct Case {
    // Pasted unchanged after "S = ", including any trailing blanks that the value has to tolerate.
    std::string source;
    Value::Kind kind;
    std::string expected;  // as Describe writes it
  };
  using K = Value::Kind;
  // Besides plain values, the rows pin some edges: quoted text keeps its spaces and symbols, 007
  // is read as decimal 7, and both ends of the 32-bit signed range are accepted. In the last row
  // the '\r' meets the '\n' added below and forms a CRLF line end.
  const std::vector<Case> cases = {
      {"'text'", K::String, "'text'"},
      {"''", K::String, "''"},
      {"'  spaced  '", K::String, "'  spaced  '"},
      {"'a = [b] {c} <d> #13 + e'", K::String, "'a = [b] {c} <d> #13 + e'"},
      {"'\xD0\x9C\xD0\xB8\xD1\x80'", K::String, "'\xD0\x9C\xD0\xB8\xD1\x80'"},  // as written
      {"258", K::Integer, "258"},
      {"0", K::Integer, "0"},
      {"-11", K::Integer, "-11"},
      {"007", K::Integer, "7"},
      {"2147483647", K::Integer, "2147483647"},
      {"-2147483648", K::Integer, "-2147483648"},
      {"clBtnFace", K::Identifier, "clBtnFace"},
      {"False", K::Identifier, "False"},
      {"_x1", K::Identifier, "_x1"},
      {"[]", K::Set, "[]"},
      {"[ ]", K::Set, "[]"},
      {"1   ", K::Integer, "1"},
      {"1\t\r", K::Integer, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("source: " + c.source);
    Object obj;
    try {
      obj = Parse("object A: TA\n  S = " + c.source + "\n  After = 1\nend\n", "test.dfm");
    } catch (const ParseError& e) {
      // Reports the failure and goes on, so one rejected value does not hide the results of the
      // remaining rows.
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_EQ(obj.properties.size(), 2u);
    // Describe alone cannot tell the integer 258 from an identifier whose text is "258", so the
    // kind is compared separately.
    EXPECT_EQ(obj.properties[0].value.kind, c.kind);
    EXPECT_EQ(Describe(obj.properties[0].value), c.expected);
    EXPECT_EQ(obj.properties[1].line, 3);
  }
}

TEST(DfmSyntax, ComponentsKeepOrderAndLinesWhateverTheLayout) {
  // Three layouts of one tree, each with the same item on the same line: X on 2, B on 3, Y on 4, Z
  // on 6 and D on 7. One set of expectations therefore serves them all.
  const std::vector<std::string> texts = {
      "object A: TA\n  X = 1\n  object B: TB\n    Y = 'y'\n  end\n  Z = 3\n  object D: TD\n  end\nend\n",
      // No indentation, no final line end.
      "object A: TA\nX = 1\nobject B: TB\nY = 'y'\nend\nZ = 3\nobject D: TD\nend\nend",
      // Tabs, extra spaces, trailing spaces, CRLF line ends.
      "  object   A :TA  \r\n\tX\t=\t1 \r\n  object B:TB\r\n      Y   ='y'\t\r\n  end  \r\nZ=3\r\n"
      "object D: TD\r\n end \r\nend\r\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Object a;
    try {
      a = Parse(text, "layout.dfm");
    } catch (const ParseError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    // Z follows the nested object B in the text but still belongs to A. Properties and children
    // are separate lists, so only the line numbers record how they were interleaved.
    ExpectObject(a, {"A", "TA", {{"X", "1"}, {"Z", "3"}}, {{"B", "TB", {{"Y", "'y'"}}, {}}, {"D", "TD", {}, {}}}});
    // The size is asserted again because a failed ASSERT inside ExpectObject returns from that
    // helper only, and this test would then index a list that is too short.
    ASSERT_EQ(a.properties.size(), 2u);
    EXPECT_EQ(a.properties[0].line, 2);
    EXPECT_EQ(a.properties[1].line, 6);
    ASSERT_EQ(a.children.size(), 2u);
    EXPECT_EQ(a.children[0].line, 3);
    // at() throws if B has no property, where plain indexing would be undefined behaviour.
    EXPECT_EQ(a.children[0].properties.at(0).line, 4);
    EXPECT_EQ(a.children[1].line, 7);
  }
  // Blank lines count.
  const Object a = Parse("\r\n\r\nobject A: TA\r\n\r\n  Left = 1\r\nend\r\n", "blank.dfm");
  EXPECT_EQ(a.line, 3);
  EXPECT_EQ(a.properties.at(0).line, 5);
}

// --- Errors ----------------------------------------------------------------

// A damaged copy of a real resource: `line` replaced.
std::string WithLine(const std::string& file, int line, const std::string& replacement) {
  std::vector<std::string> lines = Lines(ReadSourceFile(file));
  // `line` counts from 1, and at() throws if the file has no such line.
  lines.at(line - 1) = replacement;
  std::string text;
  // Each line gets a '\n', the last one too, whether or not the file ended with one.
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

TEST(DfmErrors, NameTheResourceAndTheLine) {
  struct Case {
    std::string resource;
    std::string text;
    std::string what;  // the whole message
  };
  const std::string head = "object A: TA\n";  // line 1
  const std::vector<Case> cases = {
      {"app/Ask.dfm", WithLine("app/Ask.dfm", 5, "  Caption = 'Form1"), "app/Ask.dfm:5: unterminated string"},
      {"app/Tolvane.dfm", WithLine("app/Tolvane.dfm", 22, "    object Clock: TTimer"),
       "app/Tolvane.dfm:22: objects nested too deeply: a component holds no objects"},
      // Nothing, or no object.
      {"bad.dfm", "", "bad.dfm:1: empty resource: expected 'object'"},
      {"bad.dfm", "\n  \n\r\n", "bad.dfm:1: empty resource: expected 'object'"},
      {"bad.dfm", "end\n", "bad.dfm:1: expected 'object' at the start of the resource"},
      {"bad.dfm", "\n\nLeft = 1\n", "bad.dfm:3: expected 'object' at the start of the resource"},
      {"bad.dfm", "inherited A: TA\nend\n", "bad.dfm:1: expected 'object' at the start of the resource"},
      // Object headers.
      {"bad.dfm", "object A\nend\n", "bad.dfm:1: expected ':' and a class name after 'object A'"},
      {"bad.dfm", "object A:\nend\n", "bad.dfm:1: expected a class name after 'object A:'"},
      {"bad.dfm", "object\nend\n", "bad.dfm:1: expected an object name after 'object'"},
      {"bad.dfm", "object 1A: TA\nend\n", "bad.dfm:1: expected an object name after 'object'"},
      {"bad.dfm", head + "  object B: TB extra\n  end\nend\n", "bad.dfm:2: unexpected text after 'object B: TB'"},
      // Missing or extra ends.
      {"bad.dfm", head, "bad.dfm:1: missing 'end' for object 'A' (begun on line 1)"},
      {"bad.dfm", head + "  Left = 1\n\n\n", "bad.dfm:2: missing 'end' for object 'A' (begun on line 1)"},
      {"bad.dfm", head + "  object B: TB\n    Left = 1\nend\n", "bad.dfm:4: missing 'end' for object 'A' (begun on line 1)"},
      {"bad.dfm", head + "end\n\n\nobject B: TB\nend\n", "bad.dfm:5: unexpected text after the last 'end'"},
      // Lines that are not "Name = value".
      {"bad.dfm", head + "  Left 1\nend\n", "bad.dfm:2: expected '=' after the property name 'Left'"},
      {"bad.dfm", head + "  = 5\nend\n", "bad.dfm:2: expected 'Name = value', 'object' or 'end'"},
      {"bad.dfm", head + "  Font..Name = 'x'\nend\n", "bad.dfm:2: bad property name 'Font.'"},
      {"bad.dfm", head + "  Left =\nend\n", "bad.dfm:2: missing value for property 'Left'"},
      {"bad.dfm", head + "  Left =   \t\r\nend\r\n", "bad.dfm:2: missing value for property 'Left'"},
      {"bad.dfm", head + "  Top == 2\nend\n", "bad.dfm:2: bad value for property 'Top'"},
      // Values.
      {"bad.dfm", head + "  Left = 1 2\nend\n", "bad.dfm:2: unexpected text after the value of 'Left'"},
      {"bad.dfm", head + "  Caption = 'it''s'\nend\n", "bad.dfm:2: unexpected text after the value of 'Caption'"},
      {"bad.dfm", head + "  Caption = 'a' + 'b'\nend\n", "bad.dfm:2: unexpected text after the value of 'Caption'"},
      {"bad.dfm", head + "  Caption = #65\nend\n", "bad.dfm:2: bad value for property 'Caption'"},
      {"bad.dfm", head + "  Left = 12abc\nend\n", "bad.dfm:2: bad number for property 'Left'"},
      {"bad.dfm", head + "  Left = 1.5\nend\n", "bad.dfm:2: bad number for property 'Left'"},
      {"bad.dfm", head + "  Left = -\nend\n", "bad.dfm:2: bad number for property 'Left'"},
      {"bad.dfm", head + "  Left = $FF\nend\n", "bad.dfm:2: bad value for property 'Left'"},
      {"bad.dfm", head + "  Left = 2147483648\nend\n", "bad.dfm:2: integer out of range for property 'Left'"},
      {"bad.dfm", head + "  Font.Style = [fsBold]\nend\n",
       "bad.dfm:2: only the empty set [] is supported (property 'Font.Style')"},
      {"bad.dfm", head + "  Font.Style = [\nend\n", "bad.dfm:2: only the empty set [] is supported (property 'Font.Style')"},
      {"bad.dfm", head + "  Items = <\n    item\n    end>\nend\n", "bad.dfm:2: bad value for property 'Items'"},
      {"bad.dfm", head + "  Caption = 'abc\r\nend\r\n", "bad.dfm:2: unterminated string"},
      {"bad.dfm", head + "  Caption = 'abc", "bad.dfm:2: unterminated string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: " + c.text);
    try {
      Parse(c.text, c.resource);
      // Reached only if Parse returned normally. The parsed object is dropped, since only the
      // exception matters here.
      ADD_FAILURE() << "no ParseError";
    } catch (const ParseError& e) {
      // Compares the whole message, so a change to the wording, the resource name or the line
      // number fails the test.
      EXPECT_EQ(std::string(e.what()), c.what);
    }
  }
}

}  // namespace
