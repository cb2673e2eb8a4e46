// Objects, event closures, exceptions and the components a form holds:
// the timer, labels, edit boxes and buttons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/string.h"

namespace tolvane::platform {
namespace dfm {
struct Value;
struct Object;
}  // namespace dfm
class FormLoader;
}  // namespace tolvane::platform

class TObject {
 public:
  virtual ~TObject() = default;
};

// An event handler bound to an object, like the library's closures.
template <class... Args>
class TClosure {
 public:
  using Method = void (TObject::*)(Args...);
  TClosure() = default;
  template <class C>
  TClosure(C* object, void (C::*method)(Args...))
      : object_(object), method_(static_cast<Method>(method)) {}
  TClosure(TObject* object, Method method) : object_(object), method_(method) {}
  explicit operator bool() const { return object_ != nullptr && method_ != nullptr; }
  void operator()(Args... args) const { (object_->*method_)(args...); }

 private:
  TObject* object_ = nullptr;
  Method method_ = nullptr;
};

enum TCloseAction { caNone, caHide };

using TNotifyEvent = TClosure<TObject*>;
using TCloseEvent = TClosure<TObject*, TCloseAction&>;
using TIdleEvent = TClosure<TObject*, bool&>;

// ---------------------------------------------------------------------------
class Exception {
 public:
  explicit Exception(const AnsiString& message) : Message(message) {}
  virtual ~Exception() = default;
  AnsiString Message;
};

// A form resource that cannot be read: names the resource and the line.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// A call to the operating system or window system failed.
class EOSError : public Exception {
 public:
  using Exception::Exception;
};

// ---------------------------------------------------------------------------
typedef std::int32_t TColor;
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);

constexpr int DEFAULT_CHARSET = 1;

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TFont {
  int Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;
  int Height = -11;
  AnsiString Name = "MS Sans Serif";
  unsigned Style = 0;  // TFontStyle bits
};

struct TSizeConstraints {
  int MinWidth = 0, MaxWidth = 0, MinHeight = 0, MaxHeight = 0;  // 0: no limit
};

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

// ---------------------------------------------------------------------------
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* Owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  AnsiString Name;
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Component(int index) const { return components_[static_cast<std::size_t>(index)]; }

  // Runs the component's destruction events, then deletes it.
  static void Destroy(TComponent* component);

 protected:
  // Called before the destructors run (the form's OnDestroy).
  virtual void BeforeDestruction() {}

  // Applies one property from a form resource. Returns false when the class
  // has no property of that name; throws EReadError for a bad value.
  friend class tolvane::platform::FormLoader;
  virtual bool SetResourceProperty(tolvane::platform::FormLoader& loader, const std::string& name,
                                   const tolvane::platform::dfm::Value& value);

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

// A control: position, size and font as the resource gives them.
class TControl : public TComponent {
 public:
  using TComponent::TComponent;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  TColor Color = clBtnFace;
  TFont Font;
  int TabOrder = -1;

 protected:
  bool SetResourceProperty(tolvane::platform::FormLoader& loader, const std::string& name,
                           const tolvane::platform::dfm::Value& value) override;
};

// The timer as the form resource declares it. The program's one timer is
// disabled there and never enabled, so nothing runs it: the message loop
// polls no timers.
class TTimer : public TComponent {
 public:
  using TComponent::TComponent;
  bool Enabled = true;
  unsigned Interval = 1000;
  TNotifyEvent OnTimer;
  // Designer position, kept from the resource.
  int Left = 0, Top = 0;

 protected:
  bool SetResourceProperty(tolvane::platform::FormLoader& loader, const std::string& name,
                           const tolvane::platform::dfm::Value& value) override;
};

class TLabel : public TControl {
 public:
  using TControl::TControl;
  AnsiString Caption;

 protected:
  bool SetResourceProperty(tolvane::platform::FormLoader& loader, const std::string& name,
                           const tolvane::platform::dfm::Value& value) override;
};

class TEdit : public TControl {
 public:
  using TControl::TControl;
  AnsiString Text;

 protected:
  bool SetResourceProperty(tolvane::platform::FormLoader& loader, const std::string& name,
                           const tolvane::platform::dfm::Value& value) override;
};

class TBitBtn : public TControl {
 public:
  using TControl::TControl;
  // Gives the button the caption and role of its kind: bkOK, the one kind
  // the program's dialog declares, is the dialog's default button "OK".
  void SetKind(TBitBtnKind kind);
  AnsiString Caption;
  bool Default = false;

 protected:
  bool SetResourceProperty(tolvane::platform::FormLoader& loader, const std::string& name,
                           const tolvane::platform::dfm::Value& value) override;
};

