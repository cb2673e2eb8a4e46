// Forms: a form class's published fields and methods, from which its form
// resource is bound, and TForm with its window, geometry and events.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/vcl/components.h"
#include "platform/win32/win32.h"

class TForm;

// What the resource loader needs to know of a form class: its name, which
// names its resource, and its published fields and methods.
struct TPublishedField {
  const char* name;
  // Stores `component` in the field; false when its class does not fit.
  bool (*assign)(TForm* form, TComponent* component);
};

// A published method, by name. The table holds functions that give the
// method (a converted member pointer is not a constant the compiler can
// write into the table), so a form's tables are constant data.
struct TPublishedMethod {
  enum Kind { Notify, Close };
  const char* name;
  Kind kind;
  TNotifyEvent::Method (*notify)();
  TCloseEvent::Method (*close)();
};

struct TFormClass {
  const char* className;  // "TFormMain"; the resource is its upper-case name
  const TPublishedField* fields;
  std::size_t fieldCount;
  const TPublishedMethod* methods;
  std::size_t methodCount;
};

namespace tolvane::platform {
// The class of the form being constructed: the application sets it, the
// TForm constructor reads it.
extern const TFormClass* gConstructingFormClass;
}  // namespace tolvane::platform

template <class Form, class Component, Component* Form::*Field>
bool AssignPublishedField(TForm* form, TComponent* component) {
  auto* typed = dynamic_cast<Component*>(component);
  if (typed == nullptr) return false;
  static_cast<Form*>(form)->*Field = typed;
  return true;
}

template <class Form, auto Method>
TNotifyEvent::Method NotifyMethodOf() {
  return static_cast<TNotifyEvent::Method>(Method);
}
template <class Form, auto Method>
TCloseEvent::Method CloseMethodOf() {
  return static_cast<TCloseEvent::Method>(Method);
}
template <class Form, auto Method>
constexpr TPublishedMethod PublishedMethod(const char* name) {
  if constexpr (std::is_same_v<decltype(Method), void (Form::*)(TObject*)>) {
    return {name, TPublishedMethod::Notify, &NotifyMethodOf<Form, Method>, nullptr};
  } else {
    static_assert(std::is_same_v<decltype(Method), void (Form::*)(TObject*, TCloseAction&)>,
                  "a published method is a notify or a close handler");
    return {name, TPublishedMethod::Close, nullptr, &CloseMethodOf<Form, Method>};
  }
}

#define TOLVANE_PUBLISHED_FIELD(Form, Field)                                                      \
  TPublishedField {                                                                               \
#Field, &AssignPublishedField<Form, std::remove_pointer_t<decltype(Form::Field)>, &Form::Field> \
  }
#define TOLVANE_PUBLISHED_METHOD(Form, Method) PublishedMethod<Form, &Form::Method>(#Method)

// Properties backed by a getter and a setter of their owner, so that
// `Form->ClientHeight = 1` resizes the window as the library does. Each
// property has the access the program uses: ClientHeight is read and
// written, ClientWidth and Handle are read, Caption is written.
template <class Owner, class T, T (Owner::*Get)() const, void (Owner::*Set)(T)>
class TProperty {
 public:
  explicit TProperty(Owner* owner) : owner_(owner) {}
  TProperty(const TProperty&) = delete;
  operator T() const { return (owner_->*Get)(); }
  TProperty& operator=(T value) {
    (owner_->*Set)(value);
    return *this;
  }
  TProperty& operator=(const TProperty& other) { return *this = static_cast<T>(other); }

 private:
  Owner* owner_;
};

template <class Owner, class T, auto Get>
class TReadOnlyProperty {
 public:
  explicit TReadOnlyProperty(Owner* owner) : owner_(owner) {}
  TReadOnlyProperty(const TReadOnlyProperty&) = delete;
  operator T() const { return (owner_->*Get)(); }

 private:
  Owner* owner_;
};

template <class Owner, class T, void (Owner::*Set)(T)>
class TWriteOnlyProperty {
 public:
  explicit TWriteOnlyProperty(Owner* owner) : owner_(owner) {}
  TWriteOnlyProperty(const TWriteOnlyProperty&) = delete;
  TWriteOnlyProperty& operator=(T value) {
    (owner_->*Set)(value);
    return *this;
  }

 private:
  Owner* owner_;
};

class TForm : public TControl {
 public:
  explicit TForm(TComponent* Owner);
  ~TForm() override;

  // Geometry: Left, Top, Width and Height (TControl) are the outer frame.
  // The frame is 4 pixels on each side and the caption 19 pixels high
  // until the window exists; from then on the client area is what the
  // window system's frame really leaves of the outer size.
  static constexpr int FrameBorder = 4;
  static constexpr int CaptionHeight = 19;

  int GetClientWidth() const;
  int GetClientHeight() const;
  void SetClientHeight(int height);
  void SetCaption(AnsiString caption);
  // The window, made on first use.
  HWND GetHandle();
  bool HandleAllocated() const { return handle_ != nullptr; }

  TReadOnlyProperty<TForm, int, &TForm::GetClientWidth> ClientWidth{this};
  TProperty<TForm, int, &TForm::GetClientHeight, &TForm::SetClientHeight> ClientHeight{this};
  // Setting it retitles the window.
  TWriteOnlyProperty<TForm, AnsiString, &TForm::SetCaption> Caption{this};
  TReadOnlyProperty<TForm, HWND, &TForm::GetHandle> Handle{this};

  TFormBorderStyle BorderStyle = bsSizeable;
  TSizeConstraints Constraints;
  bool OldCreateOrder = false;
  int PixelsPerInch = 96;
  int TextHeight = 13;
  bool Visible = false;

  TNotifyEvent OnCreate;
  TNotifyEvent OnResize;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TNotifyEvent OnDestroy;

  void Show();
  bool Showing() const { return showing_; }
  // Asks the form to close, as the close button does: OnClose, then the
  // action (ending the program for the main form).
  // Runs OnClose; true when the form closed (OnClose did not set caNone).
  // The application ends its message loop when its main form closes.
  bool Close();

  // Window-system notifications, from the message loop.
  void HandleResized(int clientWidth, int clientHeight);
  void HandlePaint();

 protected:
  void BeforeDestruction() override;
  bool SetResourceProperty(tolvane::platform::FormLoader& loader, const std::string& name,
                           const tolvane::platform::dfm::Value& value) override;

 private:
  friend class TApplication;
  void AfterConstruction();
  void BindPublishedFields();
  void ClampToConstraints();
  void ApplyClientSize();

  const TFormClass* class_ = nullptr;
  AnsiString caption_;
  HWND handle_ = nullptr;
  bool showing_ = false;
  // Outer size minus client size: the model's frame, then the window's.
  int frameWidth_ = 2 * FrameBorder, frameHeight_ = CaptionHeight + 2 * FrameBorder;
  bool created_ = false;  // OnCreate has run, so OnDestroy will
  std::vector<std::pair<std::string, TComponent*>> pendingFields_;
};
