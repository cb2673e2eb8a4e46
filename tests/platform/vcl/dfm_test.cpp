// Tests of the form-resource reader (platform/vcl/dfm.h) and of the program's two
// form resources, app/Tolvane.dfm and app/Ask.dfm.
#include "platform/vcl/dfm.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iomanip>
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

// A value as one unambiguous text: 258, -11, float 1.5, 'text' (the raw
// bytes), clBtnFace, [a, b].
std::string Describe(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Integer:
      return std::to_string(v.integer);
    case Value::Kind::Float: {
      std::ostringstream s;
      s << "float " << std::setprecision(17) << v.number;
      return s.str();
    }
    case Value::Kind::String:
      return "'" + v.text + "'";
    case Value::Kind::Identifier:
      return v.text;
    case Value::Kind::Set: {
      std::string s = "[";
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) s += ", ";
        s += v.items[i];
      }
      return s + "]";
    }
  }
  return "?";
}

struct ExpectedProperty {
  std::string name;
  std::string value;  // as Describe writes it
};

struct ExpectedObject {
  std::string name;
  std::string className;
  std::vector<ExpectedProperty> properties;
};

void ExpectProperties(const Object& obj, const std::vector<ExpectedProperty>& expected) {
  ASSERT_EQ(obj.properties.size(), expected.size()) << "object " << obj.name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(obj.properties[i].name, expected[i].name) << obj.name << " property #" << i;
    EXPECT_EQ(Describe(obj.properties[i].value), expected[i].value)
        << obj.name << "." << expected[i].name;
  }
}

void ExpectChildren(const Object& obj, const std::vector<ExpectedObject>& expected) {
  ASSERT_EQ(obj.children.size(), expected.size()) << "object " << obj.name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Object& child = obj.children[i];
    EXPECT_EQ(child.name, expected[i].name) << obj.name << " child #" << i;
    EXPECT_EQ(child.className, expected[i].className) << child.name;
    EXPECT_TRUE(child.children.empty()) << child.name;
    ExpectProperties(child, expected[i].properties);
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b);
}

// Every object and property carries the line on which the file has it.
void ExpectLinesMatch(const Object& obj, const std::vector<std::string>& lines) {
  ASSERT_GE(obj.line, 1);
  ASSERT_LE(static_cast<std::size_t>(obj.line), lines.size());
  EXPECT_EQ(Trim(lines[obj.line - 1]).rfind("object " + obj.name + ": " + obj.className, 0), 0u)
      << "line " << obj.line << ": " << lines[obj.line - 1];
  for (const Property& p : obj.properties) {
    ASSERT_GE(p.line, 1);
    ASSERT_LE(static_cast<std::size_t>(p.line), lines.size());
    EXPECT_EQ(Trim(lines[p.line - 1]).rfind(p.name + " = ", 0), 0u)
        << "line " << p.line << ": " << lines[p.line - 1];
  }
  for (const Object& child : obj.children) ExpectLinesMatch(child, lines);
}

// --- The program's form resources -----------------------------------------

// "Чувствительность мыши" and "Скорость движения", byte by byte.
const std::string kLabel1Caption =
    "\xD0\xA7\xD1\x83\xD0\xB2\xD1\x81\xD1\x82\xD0\xB2\xD0\xB8\xD1\x82\xD0\xB5"
    "\xD0\xBB\xD1\x8C\xD0\xBD\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C\x20\xD0\xBC\xD1"
    "\x8B\xD1\x88\xD0\xB8";
const std::string kLabel2Caption =
    "\xD0\xA1\xD0\xBA\xD0\xBE\xD1\x80\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C\x20\xD0"
    "\xB4\xD0\xB2\xD0\xB8\xD0\xB6\xD0\xB5\xD0\xBD\xD0\xB8\xD1\x8F";

TEST(FormResources, MainFormHasItsPropertiesAndTimer) {
  const std::string text = ReadSourceFile("app/Tolvane.dfm");
  const Object form = Parse(text, "app/Tolvane.dfm");
  EXPECT_EQ(form.name, "FormMain");
  EXPECT_EQ(form.className, "TFormMain");
  EXPECT_EQ(form.line, 1);
  ExpectProperties(form, {
      {"Left", "258"},
      {"Top", "192"},
      {"Width", "648"},
      {"Height", "507"},
      {"Caption", "'Brellow'"},
      {"Color", "clBtnFace"},
      {"Font.Charset", "DEFAULT_CHARSET"},
      {"Font.Color", "clWindowText"},
      {"Font.Height", "-11"},
      {"Font.Name", "'MS Sans Serif'"},
      {"Font.Style", "[]"},
      {"OldCreateOrder", "False"},
      {"PixelsPerInch", "96"},
      {"TextHeight", "13"},
      {"OnCreate", "FormCreate"},
      {"OnResize", "FormResize"},
      {"OnPaint", "FormPaint"},
      {"OnClose", "FormClose"},
      {"OnDestroy", "FormDestroy"},
  });
  ExpectChildren(form, {
      {"Timer1", "TTimer", {
          {"Enabled", "False"},
          {"OnTimer", "Timer1Timer"},
          {"Left", "40"},
          {"Top", "40"},
      }},
  });
  ExpectLinesMatch(form, Lines(text));
}

TEST(FormResources, SettingsDialogHasItsPropertiesAndComponents) {
  const std::string text = ReadSourceFile("app/Ask.dfm");
  const Object form = Parse(text, "app/Ask.dfm");
  EXPECT_EQ(form.name, "Form1");
  EXPECT_EQ(form.className, "TForm1");
  EXPECT_EQ(form.line, 1);
  ExpectProperties(form, {
      {"Left", "248"},
      {"Top", "200"},
      {"BorderStyle", "bsDialog"},
      {"Caption", "'Form1'"},
      {"ClientWidth", "233"},
      {"ClientHeight", "93"},
      {"Constraints.MinWidth", "241"},
      {"Constraints.MaxWidth", "241"},
      {"Constraints.MinHeight", "120"},
      {"Constraints.MaxHeight", "120"},
      {"Color", "clBtnFace"},
      {"Font.Charset", "DEFAULT_CHARSET"},
      {"Font.Color", "clWindowText"},
      {"Font.Height", "-11"},
      {"Font.Name", "'MS Sans Serif'"},
      {"Font.Style", "[]"},
      {"OldCreateOrder", "False"},
      {"PixelsPerInch", "96"},
      {"TextHeight", "13"},
  });
  ExpectChildren(form, {
      {"Label1", "TLabel", {
          {"Left", "8"}, {"Top", "10"}, {"Width", "127"}, {"Height", "13"},
          {"Caption", "'" + kLabel1Caption + "'"},
      }},
      {"Label2", "TLabel", {
          {"Left", "8"}, {"Top", "36"}, {"Width", "101"}, {"Height", "13"},
          {"Caption", "'" + kLabel2Caption + "'"},
      }},
      {"Edit1", "TEdit", {
          {"Left", "144"}, {"Top", "8"}, {"Width", "41"}, {"Height", "21"},
          {"TabOrder", "0"},
      }},
      {"Edit2", "TEdit", {
          {"Left", "144"}, {"Top", "32"}, {"Width", "41"}, {"Height", "21"},
          {"TabOrder", "1"},
      }},
      {"BitBtn1", "TBitBtn", {
          {"Left", "80"}, {"Top", "64"}, {"Width", "75"}, {"Height", "25"},
          {"TabOrder", "2"}, {"Kind", "bkOK"},
      }},
  });
  ExpectLinesMatch(form, Lines(text));
}

TEST(FormResources, LabelCaptionsArriveAsExactUtf8Bytes) {
  const Object form = Parse(ReadSourceFile("app/Ask.dfm"), "app/Ask.dfm");
  ASSERT_GE(form.children.size(), 2u);
  const Property& c1 = form.children[0].properties.at(4);
  const Property& c2 = form.children[1].properties.at(4);
  ASSERT_EQ(c1.name, "Caption");
  ASSERT_EQ(c2.name, "Caption");
  EXPECT_EQ(c1.value.kind, Value::Kind::String);
  EXPECT_EQ(c2.value.kind, Value::Kind::String);
  EXPECT_EQ(c1.value.text, kLabel1Caption);
  EXPECT_EQ(c2.value.text, kLabel2Caption);
  EXPECT_EQ(c1.value.text.size(), 41u);  // 20 Cyrillic letters, one space
  EXPECT_EQ(c2.value.text.size(), 33u);  // 16 Cyrillic letters, one space
}

TEST(FormResources, CrlfCopiesParseTheSame) {
  for (const char* file : {"app/Tolvane.dfm", "app/Ask.dfm"}) {
    const std::string lf = ReadSourceFile(file);
    std::string crlf;
    for (char c : lf) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    const Object a = Parse(lf, file);
    const Object b = Parse(crlf, file);
    ASSERT_EQ(a.properties.size(), b.properties.size()) << file;
    for (std::size_t i = 0; i < a.properties.size(); ++i) {
      EXPECT_EQ(a.properties[i].name, b.properties[i].name) << file;
      EXPECT_EQ(Describe(a.properties[i].value), Describe(b.properties[i].value)) << file;
      EXPECT_EQ(a.properties[i].line, b.properties[i].line) << file;
    }
    ASSERT_EQ(a.children.size(), b.children.size()) << file;
    for (std::size_t i = 0; i < a.children.size(); ++i) {
      EXPECT_EQ(a.children[i].line, b.children[i].line) << file;
      ASSERT_EQ(a.children[i].properties.size(), b.children[i].properties.size()) << file;
      for (std::size_t j = 0; j < a.children[i].properties.size(); ++j) {
        EXPECT_EQ(Describe(a.children[i].properties[j].value),
                  Describe(b.children[i].properties[j].value))
            << file;
      }
    }
  }
}

// --- Syntax ----------------------------------------------------------------

// Parses "object A: TA / S = <source> / After = 1 / end" and returns A.
Object ParseOneValue(const std::string& source) {
  return Parse("object A: TA\n  S = " + source + "\n  After = 1\nend\n", "test.dfm");
}

TEST(DfmSyntax, Strings) {
  struct Case {
    std::string source;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"'text'", "text"},
      {"''", ""},
      {"'it''s'", "it's"},
      {"''''", "'"},
      {"'''a'''", "'a'"},
      {"'  spaced  '", "  spaced  "},
      {"'a = [b] {c} <d> #13 + e'", "a = [b] {c} <d> #13 + e"},
      {"#65", "A"},
      {"#$41", "A"},
      {"#$e9", "\xC3\xA9"},
      {"#13#10", "\r\n"},
      {"'a'#13'b'", "a\rb"},
      {"'a'#13#10'b'", "a\r\nb"},
      {"#39'x'#39", "'x'"},
      {"#1063", "\xD0\xA7"},              // U+0427
      {"#8364", "\xE2\x82\xAC"},          // U+20AC
      {"#128512", "\xF0\x9F\x98\x80"},    // U+1F600
      {"#55357#56832", "\xF0\x9F\x98\x80"},  // the same as a UTF-16 pair
      {"#1114111", "\xF4\x8F\xBF\xBF"},   // U+10FFFF
      {"#0", std::string("\0", 1)},
      {"'x' + 'y'", "xy"},
      {"'x'+'y'", "xy"},
      {"'x' + #33", "x!"},
      {"'abc' +\n    'def'", "abcdef"},
      {"'abc' +\r\n    'def'", "abcdef"},
      {"'a' +\n  #66 +\n  'c'#33", "aBc!"},
      {"'one' +\n\n  'two'", "onetwo"},
      {"'\xD0\x9C\xD0\xB8\xD1\x80'", "\xD0\x9C\xD0\xB8\xD1\x80"},  // as written
      {"'\xD0\x9C'#1080'\xD1\x80'", "\xD0\x9C\xD0\xB8\xD1\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("source: " + c.source);
    Object obj;
    try {
      obj = ParseOneValue(c.source);
    } catch (const ParseError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_EQ(obj.properties.size(), 2u);
    EXPECT_EQ(obj.properties[0].value.kind, Value::Kind::String);
    EXPECT_EQ(obj.properties[0].value.text, c.expected);
    EXPECT_EQ(obj.properties[0].line, 2);
    // The property after a continued string is on the line after it.
    int newlines = 0;
    for (char ch : c.source) newlines += ch == '\n';
    EXPECT_EQ(obj.properties[1].line, 3 + newlines);
  }
}

TEST(DfmSyntax, OtherValues) {
  struct Case {
    std::string source;
    Value::Kind kind;
    std::string expected;  // as Describe writes it
  };
  using K = Value::Kind;
  const std::vector<Case> cases = {
      {"258", K::Integer, "258"},
      {"0", K::Integer, "0"},
      {"-11", K::Integer, "-11"},
      {"007", K::Integer, "7"},
      {"$FF", K::Integer, "255"},
      {"$00ff00", K::Integer, "65280"},
      {"-$10", K::Integer, "-16"},
      {"$7FFFFFFFFFFFFFFF", K::Integer, "9223372036854775807"},
      {"$FFFFFFFFFFFFFFFF", K::Integer, "-1"},
      {"$0000000000000000001", K::Integer, "1"},
      {"9223372036854775807", K::Integer, "9223372036854775807"},
      {"-9223372036854775808", K::Integer, "-9223372036854775808"},
      {"1.5", K::Float, "float 1.5"},
      {"-0.25", K::Float, "float -0.25"},
      {"3.000000000000000000", K::Float, "float 3"},
      {"1.5E3", K::Float, "float 1500"},
      {"2.5e-1", K::Float, "float 0.25"},
      {"2E2", K::Float, "float 200"},
      {"clBtnFace", K::Identifier, "clBtnFace"},
      {"False", K::Identifier, "False"},
      {"True", K::Identifier, "True"},
      {"_x1", K::Identifier, "_x1"},
      {"Form2.Button1", K::Identifier, "Form2.Button1"},
      {"[]", K::Set, "[]"},
      {"[ ]", K::Set, "[]"},
      {"[fsBold]", K::Set, "[fsBold]"},
      {"[fsBold, fsItalic]", K::Set, "[fsBold, fsItalic]"},
      {"[ fsBold ,fsItalic,fsUnderline ]", K::Set, "[fsBold, fsItalic, fsUnderline]"},
      {"1   ", K::Integer, "1"},
      {"1\t\r", K::Integer, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("source: " + c.source);
    Object obj;
    try {
      obj = ParseOneValue(c.source);
    } catch (const ParseError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_EQ(obj.properties.size(), 2u);
    EXPECT_EQ(obj.properties[0].value.kind, c.kind);
    EXPECT_EQ(Describe(obj.properties[0].value), c.expected);
  }
}

TEST(DfmSyntax, NestedObjectsKeepOrderAndLines) {
  const Object a = Parse(
      "object A: TA\n"          // 1
      "  X = 1\n"               // 2
      "  object B: TB\n"        // 3
      "    object C: TC\n"      // 4
      "      Y = 'y'\n"         // 5
      "    end\n"               // 6
      "  end\n"                 // 7
      "  Z = 3\n"               // 8
      "  object D: TD\n"        // 9
      "  end\n"                 // 10
      "end\n",                  // 11
      "nested.dfm");
  EXPECT_EQ(a.name, "A");
  ASSERT_EQ(a.properties.size(), 2u);
  EXPECT_EQ(a.properties[0].name, "X");
  EXPECT_EQ(a.properties[0].line, 2);
  EXPECT_EQ(a.properties[1].name, "Z");
  EXPECT_EQ(a.properties[1].line, 8);
  ASSERT_EQ(a.children.size(), 2u);
  const Object& b = a.children[0];
  EXPECT_EQ(b.name, "B");
  EXPECT_EQ(b.className, "TB");
  EXPECT_EQ(b.line, 3);
  EXPECT_TRUE(b.properties.empty());
  ASSERT_EQ(b.children.size(), 1u);
  EXPECT_EQ(b.children[0].name, "C");
  EXPECT_EQ(b.children[0].line, 4);
  ASSERT_EQ(b.children[0].properties.size(), 1u);
  EXPECT_EQ(b.children[0].properties[0].line, 5);
  EXPECT_EQ(a.children[1].name, "D");
  EXPECT_EQ(a.children[1].line, 9);
  EXPECT_TRUE(a.children[1].properties.empty());
}

TEST(DfmSyntax, LayoutIsFree) {
  const std::vector<std::string> texts = {
      // No indentation, no final line end.
      "object A: TA\nLeft = 1\nobject B: TB\nTop = 2\nend\nend",
      // Tabs, extra spaces, blank lines, trailing spaces.
      "\n\n  object   A :TA  \n\n\tLeft\t=\t1 \n  object B:TB\n      Top   =2\t\n\n  end  \n end \n\n",
      // CRLF line ends throughout.
      "object A: TA\r\n  Left = 1\r\n  object B: TB\r\n    Top = 2\r\n  end\r\nend\r\n",
      // A UTF-8 byte order mark, and keywords in other cases.
      "\xEF\xBB\xBFOBJECT A: TA\n  Left = 1\n  Object B: TB\n    Top = 2\n  END\nEnd\n",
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
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.className, "TA");
    ASSERT_EQ(a.properties.size(), 1u);
    EXPECT_EQ(a.properties[0].name, "Left");
    EXPECT_EQ(Describe(a.properties[0].value), "1");
    ASSERT_EQ(a.children.size(), 1u);
    EXPECT_EQ(a.children[0].name, "B");
    EXPECT_EQ(a.children[0].className, "TB");
    ASSERT_EQ(a.children[0].properties.size(), 1u);
    EXPECT_EQ(Describe(a.children[0].properties[0].value), "2");
  }
  // Line numbers count blank lines and CRLF lines alike.
  const Object a = Parse("\r\n\r\nobject A: TA\r\n\r\n  Left = 1\r\nend\r\n", "crlf.dfm");
  EXPECT_EQ(a.line, 3);
  EXPECT_EQ(a.properties.at(0).line, 5);
}

// --- Errors ----------------------------------------------------------------

TEST(DfmErrors, WhatNamesResourceAndLine) {
  try {
    Parse("object A: TA\n  Left =\nend\n", "app/Some.dfm");
    FAIL() << "no ParseError";
  } catch (const ParseError& e) {
    EXPECT_EQ(e.resource(), "app/Some.dfm");
    EXPECT_EQ(e.line(), 2);
    EXPECT_EQ(std::string(e.what()), "app/Some.dfm:2: missing value for property 'Left'");
  }
  const ParseError direct("r.dfm", 7, "message");
  EXPECT_EQ(std::string(direct.what()), "r.dfm:7: message");
  EXPECT_EQ(direct.resource(), "r.dfm");
  EXPECT_EQ(direct.line(), 7);
  const std::runtime_error& base = direct;  // catchable as runtime_error
  EXPECT_EQ(std::string(base.what()), "r.dfm:7: message");
}

TEST(DfmErrors, MalformedResourcesNameTheLine) {
  struct Case {
    std::string text;
    int line;
    std::string message;  // a substring of the message
  };
  const std::string head = "object A: TA\n";  // line 1
  const std::vector<Case> cases = {
      // Nothing, or no object.
      {"", 1, "empty resource"},
      {"\n  \n\r\n", 1, "empty resource"},
      {"end\n", 1, "expected 'object'"},
      {"Left = 1\n", 1, "expected 'object'"},
      {"\n\n'x'\n", 3, "expected 'object'"},
      // Unsupported constructs.
      {head + "  Items = <\n    item\n    end>\nend\n", 2, "item lists '<...>' are not supported"},
      {head + "  Picture.Data = {\n    0A0B}\nend\n", 2, "binary data '{...}' is not supported"},
      {head + "  Lines.Strings = (\n    'a')\nend\n", 2, "value lists '(...)' are not supported"},
      {"inherited A: TA\nend\n", 1, "'inherited' objects are not supported"},
      {"inline A: TA\nend\n", 1, "'inline' objects are not supported"},
      {head + "  inherited B: TB\n  end\nend\n", 2, "'inherited' objects are not supported"},
      {head + "  INLINE B: TB\n  end\nend\n", 2, "'inline' objects are not supported"},
      // Object headers.
      {"object A\nend\n", 1, "expected ':' and a class name after 'object A'"},
      {"object A TA\nend\n", 1, "expected ':'"},
      {"object A:\nend\n", 1, "expected a class name after 'object A:'"},
      {"object\nend\n", 1, "expected an object name"},
      {"object 1A: TA\nend\n", 1, "expected an object name"},
      {"object A: TA [0]\nend\n", 1, "unexpected text after 'object A: TA'"},
      {head + "  object B: TB extra\n  end\nend\n", 2, "unexpected text after 'object B: TB'"},
      // Missing or extra ends.
      {head, 1, "missing 'end' for object 'A' (begun on line 1)"},
      {head + "  Left = 1\n", 2, "missing 'end' for object 'A'"},
      {head + "  Left = 1\n\n\n", 2, "missing 'end'"},
      {head + "  object B: TB\n    Left = 1\nend\n", 4, "missing 'end' for object 'A'"},
      {head + "end\nfoo\n", 3, "unexpected text after the last 'end'"},
      {head + "end\n\n\nobject B: TB\nend\n", 5, "unexpected text after the last 'end'"},
      {head + "end\nend\n", 3, "unexpected text after the last 'end'"},
      {head + "end extra\n", 2, "unexpected text after 'end'"},
      {head + "end.\n", 2, "unexpected text after 'end'"},
      // Lines that are not "Name = value".
      {head + "  Left 1\nend\n", 2, "expected '=' after the property name 'Left'"},
      {head + "  Left\nend\n", 2, "expected '='"},
      {head + "  Left: 1\nend\n", 2, "expected '='"},
      {head + "  = 5\nend\n", 2, "expected 'Name = value', 'object' or 'end'"},
      {head + "  5 = 5\nend\n", 2, "expected 'Name = value'"},
      {head + "  'Left' = 5\nend\n", 2, "expected 'Name = value'"},
      {head + "  Font..Name = 'x'\nend\n", 2, "bad property name 'Font.'"},
      {head + "  Font. = 'x'\nend\n", 2, "bad property name"},
      {head + "  Left = 1\n  Top == 2\nend\n", 3, "bad value for property 'Top'"},
      {head + "  Left =\nend\n", 2, "missing value for property 'Left'"},
      {head + "  Left =   \t\r\nend\r\n", 2, "missing value for property 'Left'"},
      {head + "  Left =", 2, "missing value"},
      {head + "  Left =\n    258\nend\n", 2, "missing value"},
      // Values.
      {head + "  Left = 1 2\nend\n", 2, "unexpected text after the value of 'Left'"},
      {head + "  Caption = 'a' 'b'\nend\n", 2, "unexpected text after the value of 'Caption'"},
      {head + "  Color = clRed clBlue\nend\n", 2, "unexpected text after the value"},
      {head + "  Font.Style = [] x\nend\n", 2, "unexpected text after the value"},
      {head + "  Left = 12abc\nend\n", 2, "bad number for property 'Left'"},
      {head + "  Left = 1.\nend\n", 2, "bad number"},
      {head + "  Left = 1.5.2\nend\n", 2, "bad number"},
      {head + "  Left = -\nend\n", 2, "bad number"},
      {head + "  Left = --1\nend\n", 2, "bad number"},
      {head + "  Left = -x\nend\n", 2, "bad number"},
      {head + "  Left = $\nend\n", 2, "bad hexadecimal number"},
      {head + "  Left = $FG\nend\n", 2, "bad number"},
      {head + "  Left = $10000000000000000\nend\n", 2, "out of range"},
      {head + "  Left = 9223372036854775808\nend\n", 2, "integer out of range"},
      {head + "  Left = -9223372036854775809\nend\n", 2, "integer out of range"},
      {head + "  Left = 1e999\nend\n", 2, "number out of range"},
      {head + "  Left = +1\nend\n", 2, "bad value for property 'Left'"},
      {head + "  Left = .5\nend\n", 2, "bad value"},
      {head + "  Left = \xC3\xA9\nend\n", 2, "bad value"},
      {head + "  Name = Form1.\nend\n", 2, "bad identifier 'Form1.'"},
      {head + "  Font.Style = [fsBold\nend\n", 2, "unterminated set: missing ']'"},
      {head + "  Font.Style = [\nend\n", 2, "unterminated set"},
      {head + "  Font.Style = [fsBold,\n  fsItalic]\nend\n", 2, "unterminated set"},
      {head + "  Font.Style = [fsBold,]\nend\n", 2, "bad set element"},
      {head + "  Font.Style = [,]\nend\n", 2, "bad set element"},
      {head + "  Font.Style = [1, 2]\nend\n", 2, "bad set element"},
      {head + "  Font.Style = ['a']\nend\n", 2, "bad set element"},
      {head + "  Font.Style = [fsBold fsItalic]\nend\n", 2, "expected ',' or ']'"},
      // Strings.
      {head + "  Caption = 'abc\nend\n", 2, "unterminated string"},
      {head + "  Caption = 'abc\r\nend\r\n", 2, "unterminated string"},
      {head + "  Caption = 'it''s\nend\n", 2, "unterminated string"},
      {head + "  Caption = 'abc", 2, "unterminated string"},
      {head + "  Caption = 'a' +\n    'b' +\n    'c\nend\n", 4, "unterminated string"},
      {head + "  Caption = 'a' +\nend\n", 2, "'+' must be followed by a string"},
      {head + "  Caption = 'a' +\n  Left = 1\nend\n", 2, "'+' must be followed by a string"},
      {head + "  Caption = 'a' + 1\nend\n", 2, "'+' must be followed by a string"},
      {head + "  Caption = 'a' +", 2, "'+' must be followed by a string"},
      {head + "  Caption = 'a' +\n\n", 2, "'+' must be followed by a string"},
      {head + "  Left = 1 + 2\nend\n", 2, "unexpected text after the value"},
      {head + "  Caption = #\nend\n", 2, "bad character code: '#' must be followed by a number"},
      {head + "  Caption = #x\nend\n", 2, "bad character code"},
      {head + "  Caption = #$\nend\n", 2, "bad character code"},
      {head + "  Caption = #13x\nend\n", 2, "bad character code"},
      {head + "  Caption = #$1G\nend\n", 2, "bad character code"},
      {head + "  Caption = #1114112\nend\n", 2, "beyond U+10FFFF"},
      {head + "  Caption = #99999999999999999999999\nend\n", 2, "beyond U+10FFFF"},
      {head + "  Caption = #$110000\nend\n", 2, "beyond U+10FFFF"},
      {head + "  Caption = #55296\nend\n", 2, "unpaired UTF-16 surrogate"},
      {head + "  Caption = #56832\nend\n", 2, "unpaired UTF-16 surrogate"},
      {head + "  Caption = #55357'x'\nend\n", 2, "unpaired UTF-16 surrogate"},
      {head + "  Caption = #55357#65\nend\n", 2, "unpaired UTF-16 surrogate"},
      {head + "  Caption = 'a' +\n    #55357\nend\n", 3, "unpaired UTF-16 surrogate"},
      // The line is counted the same with CRLF line ends.
      {"object A: TA\r\n  Left = 1\r\n  Top\r\nend\r\n", 3, "expected '='"},
      {"object A: TA\r\n  Caption = 'a' +\r\n    'b'\r\n  Top = x y\r\nend\r\n", 4,
       "unexpected text after the value of 'Top'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: " + c.text);
    try {
      Parse(c.text, "bad.dfm");
      ADD_FAILURE() << "no ParseError";
    } catch (const ParseError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_EQ(e.resource(), "bad.dfm");
      const std::string what = e.what();
      const std::string prefix = "bad.dfm:" + std::to_string(c.line) + ": ";
      EXPECT_EQ(what.rfind(prefix, 0), 0u) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
  }
}

TEST(DfmErrors, DeepNestingIsAnErrorNotACrash) {
  std::string text;
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) text += "object A: TA\n";
  for (int i = 0; i < depth; ++i) text += "end\n";
  try {
    Parse(text, "deep.dfm");
    FAIL() << "no ParseError";
  } catch (const ParseError& e) {
    EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
    EXPECT_GT(e.line(), 1);
  }
  // Moderate nesting is fine.
  std::string ok;
  for (int i = 0; i < 50; ++i) ok += "object A: TA\n";
  for (int i = 0; i < 50; ++i) ok += "end\n";
  EXPECT_NO_THROW(Parse(ok, "ok.dfm"));
}

TEST(DfmErrors, RealResourcesWithADamagedLineReportIt) {
  std::string text = ReadSourceFile("app/Ask.dfm");
  // Break line 5 (Caption = 'Form1'): drop its closing quote.
  std::vector<std::string> lines = Lines(text);
  ASSERT_GT(lines.size(), 5u);
  ASSERT_EQ(Trim(lines[4]), "Caption = 'Form1'");
  lines[4] = "  Caption = 'Form1";
  std::string broken;
  for (const std::string& l : lines) broken += l + "\n";
  try {
    Parse(broken, "app/Ask.dfm");
    FAIL() << "no ParseError";
  } catch (const ParseError& e) {
    EXPECT_EQ(std::string(e.what()), "app/Ask.dfm:5: unterminated string");
  }
}

}  // namespace
