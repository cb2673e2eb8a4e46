// Forms: construction from the form resource, the window made on first
// use, the classic frame model behind Width/Height and ClientWidth/
// ClientHeight, the caption, and the window system's notifications.
#include "platform/vcl/forms.h"

#include <algorithm>
#include <cstring>

#include "platform/backends/backend.h"
#include "platform/vcl/dfm.h"
#include "platform/vcl/form_loader.h"
#include "platform/win32/encoding.h"
#include "platform/win32/window_records.h"

namespace tolvane::platform {
const TFormClass* gConstructingFormClass = nullptr;
}  // namespace tolvane::platform

using tolvane::platform::CurrentBackend;
using tolvane::platform::FormLoader;
namespace dfm = tolvane::platform::dfm;

TForm::TForm(TComponent* Owner) : TControl(Owner) {
  class_ = tolvane::platform::gConstructingFormClass;
  tolvane::platform::gConstructingFormClass = nullptr;
  if (class_ == nullptr) throw EReadError("A form must be created with Application->CreateForm");
  tolvane::platform::LoadFormResource(this, *class_);
}

TForm::~TForm() {
  if (handle_ != nullptr) tolvane::platform::DestroyWindowRecord(handle_);
  handle_ = nullptr;
}

void TForm::BeforeDestruction() {
  if (created_ && OnDestroy) OnDestroy(this);
}

bool TForm::SetResourceProperty(FormLoader& loader, const std::string& name, const dfm::Value& value) {
  static const char* const kBorders[] = {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow",
                                         "bsSizeToolWin"};
  if (name == "Caption") caption_ = loader.String(value);
  else if (name == "ClientWidth") Width = loader.Integer(value) + 2 * FrameBorder;
  else if (name == "ClientHeight") Height = loader.Integer(value) + CaptionHeight + 2 * FrameBorder;
  else if (name == "BorderStyle") BorderStyle = static_cast<TFormBorderStyle>(loader.Enum(value, kBorders, 6, "border style"));
  else if (name == "Constraints.MinWidth") Constraints.MinWidth = loader.Integer(value);
  else if (name == "Constraints.MaxWidth") Constraints.MaxWidth = loader.Integer(value);
  else if (name == "Constraints.MinHeight") Constraints.MinHeight = loader.Integer(value);
  else if (name == "Constraints.MaxHeight") Constraints.MaxHeight = loader.Integer(value);
  else if (name == "OldCreateOrder") OldCreateOrder = loader.Boolean(value);
  else if (name == "PixelsPerInch") PixelsPerInch = loader.Integer(value);
  else if (name == "TextHeight") TextHeight = loader.Integer(value);
  else if (name == "Visible") Visible = loader.Boolean(value);
  else if (name == "OnCreate") OnCreate = loader.NotifyHandler(value);
  else if (name == "OnResize") OnResize = loader.NotifyHandler(value);
  else if (name == "OnPaint") OnPaint = loader.NotifyHandler(value);
  else if (name == "OnClose") OnClose = loader.CloseHandler(value);
  else if (name == "OnDestroy") OnDestroy = loader.NotifyHandler(value);
  else return TControl::SetResourceProperty(loader, name, value);
  return true;
}

void TForm::BindPublishedFields() {
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* component = Component(i);
    for (std::size_t f = 0; f < class_->fieldCount; ++f) {
      const TPublishedField& field = class_->fields[f];
      if (std::strcmp(field.name, component->Name.c_str()) == 0 && !field.assign(this, component)) {
        throw EReadError((std::string("The field ") + class_->className + "::" + field.name +
                          " does not fit the component of that name in its resource")
                             .c_str());
      }
    }
  }
}

void TForm::AfterConstruction() {
  // Both create orders run OnCreate once the whole form is constructed: the
  // handlers are members of the derived class, which exists only then.
  created_ = true;
  if (OnCreate) OnCreate(this);
}

int TForm::GetClientWidth() const { return Width - frameWidth_; }
int TForm::GetClientHeight() const { return Height - frameHeight_; }

void TForm::ClampToConstraints() {
  if (Constraints.MinWidth > 0) Width = std::max(Width, Constraints.MinWidth);
  if (Constraints.MaxWidth > 0) Width = std::min(Width, Constraints.MaxWidth);
  if (Constraints.MinHeight > 0) Height = std::max(Height, Constraints.MinHeight);
  if (Constraints.MaxHeight > 0) Height = std::min(Height, Constraints.MaxHeight);
}

void TForm::SetClientHeight(int height) {
  if (height == GetClientHeight()) return;
  Height = height + frameHeight_;
  ApplyClientSize();
}

// A size set by the program reaches the window at once, and the window's
// new size is reported at once: OnResize runs inside the setter, as it does
// when the window system sends the size change synchronously.
void TForm::ApplyClientSize() {
  ClampToConstraints();
  if (handle_ == nullptr) return;
  auto& backend = CurrentBackend();
  backend.SetClientSize(tolvane::platform::BackendWindowOf(handle_), GetClientWidth(), GetClientHeight());
  int width = 0, height = 0;
  backend.GetClientSize(tolvane::platform::BackendWindowOf(handle_), &width, &height);
  HandleResized(width, height);
}

void TForm::HandleResized(int clientWidth, int clientHeight) {
  Width = clientWidth + frameWidth_;
  Height = clientHeight + frameHeight_;
  if (OnResize) OnResize(this);
}

void TForm::HandlePaint() {
  if (OnPaint) OnPaint(this);
}

void TForm::SetCaption(AnsiString caption) {
  caption_ = std::move(caption);
  if (handle_ != nullptr) {
    CurrentBackend().SetTitle(tolvane::platform::BackendWindowOf(handle_), tolvane::platform::Cp1251ToUtf8(caption_.c_str()).c_str());
  }
}

HWND TForm::GetHandle() {
  if (handle_ == nullptr) {
    ClampToConstraints();
    tolvane::platform::WindowSpec desc;
    desc.title = tolvane::platform::Cp1251ToUtf8(caption_.c_str());
    desc.left = Left;
    desc.top = Top;
    desc.width = Width;
    desc.height = Height;
    desc.x = Left + FrameBorder;
    desc.y = Top + CaptionHeight + FrameBorder;
    desc.clientWidth = GetClientWidth();
    desc.clientHeight = GetClientHeight();
    desc.resizable = BorderStyle == bsSizeable || BorderStyle == bsSizeToolWin;
    const int frameW = 2 * FrameBorder, frameH = CaptionHeight + 2 * FrameBorder;
    if (Constraints.MinWidth > 0) desc.minClientWidth = Constraints.MinWidth - frameW;
    if (Constraints.MaxWidth > 0) desc.maxClientWidth = Constraints.MaxWidth - frameW;
    if (Constraints.MinHeight > 0) desc.minClientHeight = Constraints.MinHeight - frameH;
    if (Constraints.MaxHeight > 0) desc.maxClientHeight = Constraints.MaxHeight - frameH;
    std::string error;
    handle_ = tolvane::platform::CreateWindowRecord(desc, &error);
    if (handle_ == nullptr) throw EOSError(("Cannot create a window: " + error).c_str());
    // A frame of the window system's own (larger on a modern theme)
    // leaves a client area of its own size; the form keeps its outer size.
    // (A window asked for with no client area at all has the least one the
    // window system makes, which says nothing about its frame.)
    int width = 0, height = 0;
    CurrentBackend().GetClientSize(tolvane::platform::BackendWindowOf(handle_), &width, &height);
    if (desc.clientWidth > 0 && desc.clientHeight > 0) {
      frameWidth_ = Width - width;
      frameHeight_ = Height - height;
    }
  }
  return handle_;
}

void TForm::Show() {
  Visible = true;
  HWND window = GetHandle();
  auto& backend = CurrentBackend();
  backend.ShowWindow(tolvane::platform::BackendWindowOf(window));
  showing_ = true;
  int width = 0, height = 0;
  backend.GetClientSize(tolvane::platform::BackendWindowOf(window), &width, &height);
  HandleResized(width, height);
}

bool TForm::Close() {
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  // Other forms than the main one are never shown by this program; hiding
  // one is a no-op.
  return action != caNone;
}
