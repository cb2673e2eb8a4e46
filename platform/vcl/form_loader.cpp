/*
 * Fills a form from its text resource: the class name in upper case finds the resource, the parser
 * turns it into a tree, and the tree is walked with properties before children. Components take
 * their properties through SetResourceProperty and call back into the loader to convert the
 * values. Errors go through Fail, which reports the line last stored, so the walk stores a node's
 * line before handling it.
 */
#include "platform/vcl/form_loader.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "platform/resources/resources.h"
#include "platform/vcl/forms.h"
#include "platform/win32/encoding.h"

namespace tolvane::platform {

// It never returns, so the converters can end with a call to it instead of a return value. The
// message reads origin, line, text, as in "origin:12: expected a colour".
void FormLoader::Fail(const std::string& message) const {
  throw EReadError((origin_ + ":" + std::to_string(line_) + ": " + message).c_str());
}

namespace {

TComponent* MakeComponent(const std::string& className, TComponent* owner) {
  if (className == "TTimer") return new TTimer(owner);
  if (className == "TLabel") return new TLabel(owner);
  if (className == "TEdit") return new TEdit(owner);
  if (className == "TBitBtn") return new TBitBtn(owner);
  return nullptr;
}

const char* KindName(dfm::Value::Kind kind) {
  switch (kind) {
    case dfm::Value::Kind::Integer: return "an integer";
    case dfm::Value::Kind::String: return "a string";
    case dfm::Value::Kind::Identifier: return "an identifier";
    case dfm::Value::Kind::Set: return "a set";
  }
  return "a value";
}

}  // namespace

void FormLoader::Load(const dfm::Object& root) {
  line_ = root.line;
  // Checked before the form is touched, so a mismatched resource changes nothing on it.
  if (root.className != class_.className) {
    Fail("the resource describes a " + root.className + ", not a " + class_.className);
  }
  form_->Name = root.name.c_str();
  Apply(form_, root);
}

void FormLoader::Apply(TComponent* component, const dfm::Object& object) {
  for (const dfm::Property& property : object.properties) {
    line_ = property.line;
    if (!component->SetResourceProperty(*this, property.name, property.value)) {
      Fail("unknown property '" + property.name + "' of " + object.className);
    }
  }
  for (const dfm::Object& child : object.children) {
    line_ = child.line;
    // Only the form may have children, so nesting stops at one level: the recursive call below
    // fails on a child's first child.
    if (component != form_) Fail(object.className + " cannot hold the component '" + child.name + "'");
    TComponent* made = MakeComponent(child.className, form_);
    if (made == nullptr) Fail("unknown component class '" + child.className + "'");
    made->Name = child.name.c_str();
    // The bound leaves out the last component, the one just made, which would match its own name:
    // with three components, indexes 0 and 1 are compared. Case counts.
    for (int i = 0; i + 1 < form_->ComponentCount(); ++i) {
      if (std::strcmp(form_->Component(i)->Name.c_str(), child.name.c_str()) == 0) {
        Fail("a component named '" + child.name + "' already exists");
      }
    }
    Apply(made, child);
  }
}

int FormLoader::Integer(const dfm::Value& value) {
  if (value.kind != dfm::Value::Kind::Integer) Fail(std::string("expected an integer, found ") + KindName(value.kind));
  return value.integer;
}

bool FormLoader::Boolean(const dfm::Value& value) {
  if (value.kind == dfm::Value::Kind::Identifier) {
    if (value.text == "True") return true;
    if (value.text == "False") return false;
  }
  Fail("expected True or False");
}

AnsiString FormLoader::String(const dfm::Value& value) {
  if (value.kind != dfm::Value::Kind::String) Fail(std::string("expected a string, found ") + KindName(value.kind));
  bool exact = true;
  std::string text = Utf8ToCp1251(value.text, &exact);
  // Characters the code page lacks would have turned into '?', so the load stops instead of
  // showing altered text.
  if (!exact) Fail("the text has characters outside the program's code page");
  return AnsiString(std::move(text));
}

// The colours and the character set by the names the resources use.
TColor FormLoader::Color(const dfm::Value& value) {
  if (value.kind != dfm::Value::Kind::Identifier) Fail("expected a colour");
  if (value.text == "clBtnFace") return clBtnFace;
  if (value.text == "clWindowText") return clWindowText;
  Fail("unknown colour '" + value.text + "'");
}

int FormLoader::Charset(const dfm::Value& value) {
  if (value.kind == dfm::Value::Kind::Identifier && value.text == "DEFAULT_CHARSET") return DEFAULT_CHARSET;
  Fail("expected a character set");
}

// The reader knows only the empty set, the plain font.
unsigned FormLoader::FontStyle(const dfm::Value& value) {
  if (value.kind != dfm::Value::Kind::Set) Fail("expected a set of font styles");
  return 0;
}

// The result is the position in `names`, so that order must match the enumeration the caller casts
// to: in TForm's border list "bsSizeable" gives 2. `count` must not exceed the array's length.
int FormLoader::Enum(const dfm::Value& value, const char* const* names, int count, const char* what) {
  if (value.kind == dfm::Value::Kind::Identifier) {
    for (int i = 0; i < count; ++i) {
      if (value.text == names[i]) return i;
    }
    Fail(std::string("unknown ") + what + " '" + value.text + "'");
  }
  Fail(std::string("expected ") + what);
}

namespace {

// The published method of `formClass` that `value` names, of the kind the
// event needs.
const TPublishedMethod& Handler(const FormLoader& loader, const TFormClass& formClass, const dfm::Value& value,
                                TPublishedMethod::Kind kind) {
  if (value.kind != dfm::Value::Kind::Identifier) loader.Fail("expected the name of a handler");
  for (std::size_t i = 0; i < formClass.methodCount; ++i) {
    const TPublishedMethod& method = formClass.methods[i];
    if (value.text == method.name) {
      // A method entry fills in only the getter of its own kind and leaves the other null, so this
      // check must come before notify() or close() is called.
      if (method.kind != kind) loader.Fail("the handler '" + value.text + "' does not fit this event");
      return method;
    }
  }
  loader.Fail("unknown handler '" + value.text + "' in " + formClass.className);
}

}  // namespace

// Only pairs the form with the method. The load runs inside the TForm constructor, before the
// derived class that owns the handler is constructed, so the handler must not be called yet.
TNotifyEvent FormLoader::NotifyHandler(const dfm::Value& value) {
  return TNotifyEvent(form_, Handler(*this, class_, value, TPublishedMethod::Notify).notify());
}

TCloseEvent FormLoader::CloseHandler(const dfm::Value& value) {
  return TCloseEvent(form_, Handler(*this, class_, value, TPublishedMethod::Close).close());
}

void LoadFormResource(TForm* form, const TFormClass& formClass) {
  std::string name = formClass.className;
  // "TFormMain" becomes "TFORMMAIN". The cast to unsigned char matters because toupper is
  // undefined for negative values other than EOF.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Resource resource = FindResource(name);
  if (resource.data.empty()) throw EReadError(("Resource " + name + " not found").c_str());
  dfm::Object root;
  try {
    root = dfm::Parse(resource.data, resource.origin);
  } catch (const dfm::ParseError& error) {
    // Rethrown so that callers meet parse and binding errors as the same exception type.
    throw EReadError(error.what());
  }
  FormLoader loader(form, formClass, std::string(resource.origin));
  loader.Load(root);
}

}  // namespace tolvane::platform
