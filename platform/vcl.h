// The subset of the GUI class library that the program uses: the string
// type, exceptions, components, forms with resource-declared properties and
// events, the application object with its message loop, message dialogs and
// float-to-text conversion.
//
// Forms get their properties, components and event bindings from their form
// resource (a text .dfm embedded into the executable), read while the form
// is constructed. A form class lists its published fields and methods in a
// TFormClass, from which the resource's names are bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/win32.h"

namespace tolvane::platform {
namespace dfm {
struct Value;
struct Object;
}  // namespace dfm
class FormLoader;
struct WindowRecord;
void ResetProcessState();
}  // namespace tolvane::platform

// ---------------------------------------------------------------------------
// The 8-bit reference-counted string. Text is in the program's ANSI code page
// (Windows-1251); the layer converts at the window system's edge.
class AnsiString {
 public:
  AnsiString() noexcept = default;
  AnsiString(const char* text);  // NOLINT: implicit, like the library's
  AnsiString(const char* text, int length);
  AnsiString(const AnsiString& other) noexcept;
  AnsiString(AnsiString&& other) noexcept;
  ~AnsiString();
  AnsiString& operator=(const AnsiString& other) noexcept;
  AnsiString& operator=(AnsiString&& other) noexcept;

  const char* c_str() const noexcept;  // never null
  int Length() const noexcept;
  bool IsEmpty() const noexcept { return rep_ == nullptr; }

  AnsiString& operator+=(const AnsiString& other);
  AnsiString operator+(const AnsiString& other) const;
  friend AnsiString operator+(const char* left, const AnsiString& right);
  bool operator==(const AnsiString& other) const noexcept;
  bool operator!=(const AnsiString& other) const noexcept { return !(*this == other); }

  // Number of strings sharing this text (0 for the empty string).
  int RefCount() const noexcept;

 private:
  struct Rep;
  static Rep* Allocate(int length);
  void Release() noexcept;
  Rep* rep_ = nullptr;
};

// ---------------------------------------------------------------------------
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

enum TCloseAction { caNone, caHide, caFree, caMinimize };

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
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005);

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
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// ---------------------------------------------------------------------------
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* Owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  AnsiString Name;
  TComponent* GetOwner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Component(int index) const { return components_[static_cast<std::size_t>(index)]; }
  TComponent* FindComponent(const char* name) const;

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

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* Owner);
  ~TTimer() override;
  bool GetEnabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  unsigned Interval = 1000;
  TNotifyEvent OnTimer;
  // Designer position, kept from the resource.
  int Left = 0, Top = 0;

  // Runs OnTimer when the interval has passed; called by the message loop.
  void Poll(std::uint32_t now);

 protected:
  bool SetResourceProperty(tolvane::platform::FormLoader& loader, const std::string& name,
                           const tolvane::platform::dfm::Value& value) override;

 private:
  bool enabled_ = true;
  std::uint32_t start_ = 0;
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
  TBitBtnKind GetKind() const { return kind_; }
  void SetKind(TBitBtnKind kind);
  AnsiString Caption;
  bool Default = false;
  bool Cancel = false;
  int ModalResult = mrNone;

 protected:
  bool SetResourceProperty(tolvane::platform::FormLoader& loader, const std::string& name,
                           const tolvane::platform::dfm::Value& value) override;

 private:
  TBitBtnKind kind_ = bkCustom;
};

// ---------------------------------------------------------------------------
class TForm;

// What the resource loader needs to know of a form class: its name, which
// names its resource, and its published fields and methods.
struct TPublishedField {
  const char* name;
  // Stores `component` in the field; false when its class does not fit.
  bool (*assign)(TForm* form, TComponent* component);
};

struct TPublishedMethod {
  enum Kind { Notify, Close };
  const char* name;
  Kind kind;
  TNotifyEvent::Method notify;
  TCloseEvent::Method close;
};

struct TFormClass {
  const char* className;  // "TFormMain"; the resource is its upper-case name
  const TPublishedField* fields;
  std::size_t fieldCount;
  const TPublishedMethod* methods;
  std::size_t methodCount;
};

template <class Form, class Component, Component* Form::*Field>
bool AssignPublishedField(TForm* form, TComponent* component) {
  auto* typed = dynamic_cast<Component*>(component);
  if (typed == nullptr) return false;
  static_cast<Form*>(form)->*Field = typed;
  return true;
}

template <class Form>
TPublishedMethod PublishedMethod(const char* name, void (Form::*method)(TObject*)) {
  return {name, TPublishedMethod::Notify, static_cast<TNotifyEvent::Method>(method), nullptr};
}
template <class Form>
TPublishedMethod PublishedMethod(const char* name, void (Form::*method)(TObject*, TCloseAction&)) {
  return {name, TPublishedMethod::Close, nullptr, static_cast<TCloseEvent::Method>(method)};
}

#define TOLVANE_PUBLISHED_FIELD(Form, Field)                                                      \
  TPublishedField {                                                                               \
#Field, &AssignPublishedField<Form, std::remove_pointer_t<decltype(Form::Field)>, &Form::Field> \
  }
#define TOLVANE_PUBLISHED_METHOD(Form, Method) PublishedMethod<Form>(#Method, &Form::Method)

// A read-write property backed by a getter and a setter of its owner, so
// that `Form->ClientHeight = 1` resizes the window as the library does.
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

template <class Owner, class T, T (Owner::*Get)()>
class TReadOnlyProperty {
 public:
  explicit TReadOnlyProperty(Owner* owner) : owner_(owner) {}
  TReadOnlyProperty(const TReadOnlyProperty&) = delete;
  operator T() const { return (owner_->*Get)(); }

 private:
  Owner* owner_;
};

class TForm : public TControl {
 public:
  explicit TForm(TComponent* Owner);
  ~TForm() override;

  // Geometry: Left, Top, Width and Height (TControl) are the outer frame.
  // The frame is 4 pixels on each side and the caption 19 pixels high.
  static constexpr int FrameBorder = 4;
  static constexpr int CaptionHeight = 19;

  int GetClientWidth() const;
  void SetClientWidth(int width);
  int GetClientHeight() const;
  void SetClientHeight(int height);
  AnsiString GetCaption() const;
  void SetCaption(AnsiString caption);
  // The window, made on first use.
  HWND GetHandle();
  bool HandleAllocated() const { return handle_ != nullptr; }

  TProperty<TForm, int, &TForm::GetClientWidth, &TForm::SetClientWidth> ClientWidth{this};
  TProperty<TForm, int, &TForm::GetClientHeight, &TForm::SetClientHeight> ClientHeight{this};
  // Setting it retitles the window.
  TProperty<TForm, AnsiString, &TForm::GetCaption, &TForm::SetCaption> Caption{this};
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
  void Close();

  // Window-system notifications, from the message loop.
  void HandleResized(int clientWidth, int clientHeight);
  void HandlePaint();

  // The class and resource this form was built from.
  const TFormClass& FormClass() const { return *class_; }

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
  bool created_ = false;  // OnCreate has run, so OnDestroy will
  std::vector<std::pair<std::string, TComponent*>> pendingFields_;
};

// ---------------------------------------------------------------------------
class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize();

  // Creates a form of class T owned by the application. The new form is
  // stored in *reference before its constructor runs and set back to null if
  // construction fails. The first form created becomes the main form.
  template <class T>
  void CreateForm(T** reference);

  void Run();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  void ShowException(Exception* exception);
  // Handles one pending message, if any; true when one was handled.
  bool ProcessMessage();

  TForm* MainForm() const { return mainForm_; }
  AnsiString Title;
  TIdleEvent OnIdle;

  // Destroys the forms, as the end of the program does.
  void DestroyForms();

 private:
  friend class TTimer;
  friend void tolvane::platform::ResetProcessState();
  void BeginFormCreation(const TFormClass* formClass);
  void FinishFormCreation(TForm* form);
  void Idle();
  void Dispatch(const void* event);

  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  std::vector<TTimer*> timers_;
};

extern TApplication* Application;

namespace tolvane::platform {
// The class of the form being constructed; the TForm constructor reads it.
extern const TFormClass* gConstructingFormClass;
}  // namespace tolvane::platform

template <class T>
void TApplication::CreateForm(T** reference) {
  static_assert(std::is_base_of_v<TForm, T>, "CreateForm makes forms");
  void* storage = ::operator new(sizeof(T));
  *reference = static_cast<T*>(storage);
  T* form = nullptr;
  BeginFormCreation(&T::ClassInfo);
  try {
    form = new (storage) T(this);
  } catch (...) {
    tolvane::platform::gConstructingFormClass = nullptr;
    ::operator delete(storage);
    *reference = nullptr;
    throw;
  }
  try {
    FinishFormCreation(form);
  } catch (...) {
    *reference = nullptr;
    throw;
  }
}

// ---------------------------------------------------------------------------
void ShowMessage(const AnsiString& message);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The user's decimal separator, read from the locale at start-up.
extern char DecimalSeparator;

// General format with 15 significant digits.
AnsiString FloatToStr(double value);
// Only ffGeneral is provided.
AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
