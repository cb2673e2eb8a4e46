// Components and controls: ownership and the properties a form resource sets
// on them.
#include "platform/vcl/components.h"

#include <algorithm>

#include "platform/vcl/dfm.h"
#include "platform/vcl/form_loader.h"

using tolvane::platform::FormLoader;
namespace dfm = tolvane::platform::dfm;

// Keeps the ownership tree of components and applies form resource properties to them. A component
// registers with its owner on construction, and deleting an owner deletes what it still owns,
// newest first. Property names are matched in the most derived class first, then passed up the
// base classes until one takes the name or TComponent refuses it.
TComponent::TComponent(TComponent* Owner) : owner_(Owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    // With no owner, the child's destructor skips the unlinking below; the child has already been
    // popped from this list.
    last->owner_ = nullptr;
    Destroy(last);
  }
  if (owner_ != nullptr) {
    auto& siblings = owner_->components_;
    // A component deleted on its own must leave its owner's list, or the owner would delete it
    // again. TApplication::DestroyForms also needs this for its loop to end.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TComponent::Destroy(TComponent* component) {
  if (component == nullptr) return;
  // Must come before the delete: once the destructors run, a virtual call no longer reaches the
  // derived class's override.
  component->BeforeDestruction();
  delete component;
}

// End of the chain: false tells the caller that no class knew the name.
bool TComponent::SetResourceProperty(FormLoader&, const std::string&, const dfm::Value&) { return false; }

bool TControl::SetResourceProperty(FormLoader& loader, const std::string& name, const dfm::Value& value) {
  if (name == "Left") Left = loader.Integer(value);
  else if (name == "Top") Top = loader.Integer(value);
  else if (name == "Width") Width = loader.Integer(value);
  else if (name == "Height") Height = loader.Integer(value);
  else if (name == "Color") Color = loader.Color(value);
  else if (name == "TabOrder") TabOrder = loader.Integer(value);
  else if (name == "Font.Charset") Font.Charset = loader.Charset(value);
  else if (name == "Font.Color") Font.Color = loader.Color(value);
  else if (name == "Font.Height") Font.Height = loader.Integer(value);
  else if (name == "Font.Name") Font.Name = loader.String(value);
  else if (name == "Font.Style") Font.Style = loader.FontStyle(value);
  else return TComponent::SetResourceProperty(loader, name, value);
  return true;
}

bool TLabel::SetResourceProperty(FormLoader& loader, const std::string& name, const dfm::Value& value) {
  if (name == "Caption") Caption = loader.String(value);
  else return TControl::SetResourceProperty(loader, name, value);
  return true;
}

bool TEdit::SetResourceProperty(FormLoader& loader, const std::string& name, const dfm::Value& value) {
  if (name == "Text") Text = loader.String(value);
  else return TControl::SetResourceProperty(loader, name, value);
  return true;
}

void TBitBtn::SetKind(TBitBtnKind kind) {
  // Other kinds leave Caption and Default as they were.
  if (kind == bkOK) {
    Caption = "OK";
    Default = true;
  }
}

bool TBitBtn::SetResourceProperty(FormLoader& loader, const std::string& name, const dfm::Value& value) {
  // Same order as TBitBtnKind, because the result is cast to it: bkOK is 1 in both.
  static const char* const kKinds[] = {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo",
                                       "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll"};
  // Kind bkOK overwrites Caption, so whichever of the two is applied last decides the text.
  if (name == "Kind") SetKind(static_cast<TBitBtnKind>(loader.Enum(value, kKinds, 11, "button kind")));
  else if (name == "Caption") Caption = loader.String(value);
  else return TControl::SetResourceProperty(loader, name, value);
  return true;
}

// ---------------------------------------------------------------------------
bool TTimer::SetResourceProperty(FormLoader& loader, const std::string& name, const dfm::Value& value) {
  // TTimer is not a TControl, so it takes Left and Top itself.
  if (name == "Enabled") Enabled = loader.Boolean(value);
  else if (name == "Interval") Interval = static_cast<unsigned>(loader.Integer(value));
  else if (name == "OnTimer") OnTimer = loader.NotifyHandler(value);
  else if (name == "Left") Left = loader.Integer(value);
  else if (name == "Top") Top = loader.Integer(value);
  else return TComponent::SetResourceProperty(loader, name, value);
  return true;
}
