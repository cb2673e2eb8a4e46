// Turns a parsed form resource into a form: properties, components and
// event bindings. Components call back into it to convert values, so every
// error names the resource and the line.
#pragma once

#include <string>
#include <utility>

#include "platform/vcl/components.h"
#include "platform/vcl/dfm.h"

class TForm;
struct TFormClass;

namespace tolvane::platform {

class FormLoader {
 public:
  FormLoader(TForm* form, const TFormClass& formClass, std::string origin)
      : form_(form), class_(formClass), origin_(std::move(origin)) {}

  void Load(const dfm::Object& root);

  // Value conversions for SetResourceProperty; each throws EReadError.
  int Integer(const dfm::Value& value);
  bool Boolean(const dfm::Value& value);
  AnsiString String(const dfm::Value& value);
  TColor Color(const dfm::Value& value);
  int Charset(const dfm::Value& value);
  unsigned FontStyle(const dfm::Value& value);
  // One of `names`, by position.
  int Enum(const dfm::Value& value, const char* const* names, int count, const char* what);
  TNotifyEvent NotifyHandler(const dfm::Value& value);
  TCloseEvent CloseHandler(const dfm::Value& value);

  [[noreturn]] void Fail(const std::string& message) const;

 private:
  void Apply(TComponent* component, const dfm::Object& object);

  TForm* form_;
  const TFormClass& class_;
  std::string origin_;
  int line_ = 0;
};

// Loads a form's resource into it: properties, components, event bindings.
void LoadFormResource(TForm* form, const TFormClass& formClass);

}  // namespace tolvane::platform
