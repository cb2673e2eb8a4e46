// Components, forms and the application object.
#include "platform/vcl.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/dfm.h"
#include "platform/floattext.h"
#include "platform/form_loader.h"
#include "platform/internal.h"

namespace tolvane::platform {
// Carries the form class from BeginFormCreation into the TForm constructor, which takes it and
// sets it back to null.
const TFormClass* gConstructingFormClass = nullptr;
}  // namespace tolvane::platform

using tolvane::platform::CurrentBackend;
using tolvane::platform::FormLoader;
namespace dfm = tolvane::platform::dfm;

// ---------------------------------------------------------------------------
TComponent::TComponent(TComponent* Owner) : owner_(Owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

// Owned components go in reverse order of creation. Each is taken off the list and loses its owner
// first, so its own destructor does not search this list again.
TComponent::~TComponent() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    last->owner_ = nullptr;
    Destroy(last);
  }
  // A component destroyed on its own leaves its owner's list here; otherwise the owner would later
  // delete it a second time.
  if (owner_ != nullptr) {
    auto& siblings = owner_->components_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

// Runs BeforeDestruction while the object is still whole, so that a form's OnDestroy can still use
// members of the derived class. A plain delete would skip that step.
void TComponent::Destroy(TComponent* component) {
  if (component == nullptr) return;
  component->BeforeDestruction();
  delete component;
}

// Looks only at directly owned components, matches case exactly, and gives the first match or
// null.
TComponent* TComponent::FindComponent(const char* name) const {
  for (TComponent* component : components_) {
    if (std::strcmp(component->Name.c_str(), name) == 0) return component;
  }
  return nullptr;
}

// The end of the chain: an override handles its own names and passes the rest to its base class,
// so false here means that no class took the property.
bool TComponent::SetResourceProperty(FormLoader&, const std::string&, const dfm::Value&) { return false; }

// Sub-properties arrive as one dotted name, such as "Font.Height", and are matched as a whole. The
// final true is reached only when a branch above has stored the value.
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

// Only bkOK and bkCancel bring a caption, a key role and a modal result; other kinds just store
// kind_. The order of properties matters: a Caption set after Kind replaces "OK", while one set
// before it is overwritten.
void TBitBtn::SetKind(TBitBtnKind kind) {
  kind_ = kind;
  if (kind == bkOK) {
    Caption = "OK";
    Default = true;
    ModalResult = mrOk;
  } else if (kind == bkCancel) {
    Caption = "Cancel";
    Cancel = true;
    ModalResult = mrCancel;
  }
}

bool TBitBtn::SetResourceProperty(FormLoader& loader, const std::string& name, const dfm::Value& value) {
  // The loader's result is cast straight to TBitBtnKind, so these names must stay in the order of
  // that enumeration, and the 11 below must match their number.
  static const char* const kKinds[] = {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo",
                                       "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll"};
  if (name == "Kind") SetKind(static_cast<TBitBtnKind>(loader.Enum(value, kKinds, 11, "button kind")));
  else if (name == "Caption") Caption = loader.String(value);
  else return TControl::SetResourceProperty(loader, name, value);
  return true;
}

// ---------------------------------------------------------------------------
TTimer::TTimer(TComponent* Owner) : TComponent(Owner) { SetEnabled(true); }

// Takes the timer off the application's list, which ProcessMessage would otherwise go on polling
// through a dangling pointer.
TTimer::~TTimer() {
  auto& timers = Application->timers_;
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

// Removing the timer before adding it keeps it in the list at most once, even when it is enabled
// twice. Enabling a running timer also resets start_ and moves it to the end of the list.
void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  auto& timers = Application->timers_;
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
  if (enabled_) {
    start_ = CurrentBackend().Ticks();
    timers.push_back(this);
  }
}

// An Interval of 0 never fires. The next period counts from this poll, not from the time that was
// due, so missed periods are dropped: with Interval 100 and start_ 0, a poll at 350 fires once and
// the next is due at 450.
void TTimer::Poll(std::uint32_t now) {
  if (!enabled_ || Interval == 0 || now - start_ < Interval) return;
  // Set before the handler runs, so a handler that throws is not called again until another
  // interval has passed.
  start_ = now;
  if (OnTimer) OnTimer(this);
}

bool TTimer::SetResourceProperty(FormLoader& loader, const std::string& name, const dfm::Value& value) {
  if (name == "Enabled") SetEnabled(loader.Boolean(value));
  else if (name == "Interval") Interval = static_cast<unsigned>(loader.Integer(value));
  else if (name == "OnTimer") OnTimer = loader.NotifyHandler(value);
  else if (name == "Left") Left = loader.Integer(value);
  else if (name == "Top") Top = loader.Integer(value);
  else return TComponent::SetResourceProperty(loader, name, value);
  return true;
}

// ---------------------------------------------------------------------------
TForm::TForm(TComponent* Owner) : TControl(Owner) {
  // The class is taken and cleared before the resource loads, so a form constructed without a new
  // BeginFormCreation finds null and throws.
  class_ = tolvane::platform::gConstructingFormClass;
  tolvane::platform::gConstructingFormClass = nullptr;
  if (class_ == nullptr) throw EReadError("A form must be created with Application->CreateForm");
  // The derived class's members do not exist yet at this point, so the resource's components are
  // created now but tied to the published fields only later, in BindPublishedFields.
  tolvane::platform::LoadFormResource(this, *class_);
}

// The window goes first; the components the form owns are destroyed after it, in the TComponent
// destructor.
TForm::~TForm() {
  if (handle_ != nullptr) tolvane::platform::DestroyWindowRecord(handle_);
  handle_ = nullptr;
}

// created_ is set just before OnCreate, so OnDestroy still runs for a form whose OnCreate threw,
// but not for one that failed while its fields were being bound.
void TForm::BeforeDestruction() {
  if (created_ && OnDestroy) OnDestroy(this);
}

// ClientWidth and ClientHeight are stored as outer sizes, with the frame and caption added. They
// share Width and Height with the plain properties, so whichever is applied last wins.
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

// Matches components to published fields by exact name. A component without a field, or a field
// without a component, is passed over; only a matching name whose assign refuses the component is
// an error. It must run after the derived constructor, whose member initialisers could otherwise
// overwrite the pointers.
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

// Width and Height are outer sizes throughout; the client size is always derived from them, never
// stored.
int TForm::GetClientWidth() const { return Width - 2 * FrameBorder; }
int TForm::GetClientHeight() const { return Height - CaptionHeight - 2 * FrameBorder; }

// Limits apply to the outer size, and 0 means no limit. The maximum is applied after the minimum
// and so wins a conflict: MinWidth 500 with MaxWidth 400 gives 400.
void TForm::ClampToConstraints() {
  if (Constraints.MinWidth > 0) Width = std::max(Width, Constraints.MinWidth);
  if (Constraints.MaxWidth > 0) Width = std::min(Width, Constraints.MaxWidth);
  if (Constraints.MinHeight > 0) Height = std::max(Height, Constraints.MinHeight);
  if (Constraints.MaxHeight > 0) Height = std::min(Height, Constraints.MaxHeight);
}

// Stopping on an unchanged width also ends the recursion when an OnResize handler, which runs
// inside this setter, sets the same width again.
void TForm::SetClientWidth(int width) {
  if (width == GetClientWidth()) return;
  Width = width + 2 * FrameBorder;
  ApplyClientSize();
}

void TForm::SetClientHeight(int height) {
  if (height == GetClientHeight()) return;
  Height = height + CaptionHeight + 2 * FrameBorder;
  ApplyClientSize();
}

// A size set by the program reaches the window at once, and the window's
// new size is reported at once: OnResize runs inside the setter, as it does
// when the window system sends the size change synchronously.
void TForm::ApplyClientSize() {
  ClampToConstraints();
  // Before the window exists only the fields change and OnResize does not run; GetHandle later
  // creates the window from them.
  if (handle_ == nullptr) return;
  auto& backend = CurrentBackend();
  backend.SetClientSize(tolvane::platform::BackendWindowOf(handle_), GetClientWidth(), GetClientHeight());
  int width = 0, height = 0;
  // The size is read back because the window may not have got what was asked for; the fields must
  // follow the real window.
  backend.GetClientSize(tolvane::platform::BackendWindowOf(handle_), &width, &height);
  HandleResized(width, height);
}

// Sizes reported by the window enter here, from the setters, Show and Dispatch. They are stored
// without clamping, and before OnResize, so the handler already reads the new size.
void TForm::HandleResized(int clientWidth, int clientHeight) {
  Width = clientWidth + 2 * FrameBorder;
  Height = clientHeight + CaptionHeight + 2 * FrameBorder;
  if (OnResize) OnResize(this);
}

void TForm::HandlePaint() {
  if (OnPaint) OnPaint(this);
}

AnsiString TForm::GetCaption() const { return caption_; }

void TForm::SetCaption(AnsiString caption) {
  caption_ = std::move(caption);
  // Without a window the caption is only stored, and GetHandle passes it on. The form keeps it in
  // code page 1251; the backend gets UTF-8.
  if (handle_ != nullptr) {
    CurrentBackend().SetTitle(tolvane::platform::BackendWindowOf(handle_), tolvane::platform::Cp1251ToUtf8(caption_.c_str()).c_str());
  }
}

// Creates the window on the first call and returns the same handle afterwards. Clamping comes
// first, so the window never starts outside the form's own constraints.
HWND TForm::GetHandle() {
  if (handle_ == nullptr) {
    ClampToConstraints();
    tolvane::platform::WindowSpec desc;
    desc.title = tolvane::platform::Cp1251ToUtf8(caption_.c_str());
    desc.x = Left + FrameBorder;
    desc.y = Top + CaptionHeight;
    desc.clientWidth = GetClientWidth();
    desc.clientHeight = GetClientHeight();
    desc.resizable = BorderStyle == bsSizeable || BorderStyle == bsSizeToolWin;
    const int frameW = 2 * FrameBorder, frameH = CaptionHeight + 2 * FrameBorder;
    // Constraints are outer sizes but the backend takes client sizes, so the frame is subtracted:
    // with a FrameBorder of 4, MinWidth 300 becomes 292. Unset limits keep the WindowSpec
    // defaults.
    if (Constraints.MinWidth > 0) desc.minClientWidth = Constraints.MinWidth - frameW;
    if (Constraints.MaxWidth > 0) desc.maxClientWidth = Constraints.MaxWidth - frameW;
    if (Constraints.MinHeight > 0) desc.minClientHeight = Constraints.MinHeight - frameH;
    if (Constraints.MaxHeight > 0) desc.maxClientHeight = Constraints.MaxHeight - frameH;
    handle_ = tolvane::platform::CreateWindowRecord(this, desc);
  }
  return handle_;
}

void TForm::Show() {
  Visible = true;
  HWND window = GetHandle();
  auto& backend = CurrentBackend();
  backend.ShowWindow(tolvane::platform::BackendWindowOf(window));
  // Dispatch paints only forms that are showing, so this is set before the size is reported and
  // OnResize runs.
  showing_ = true;
  int width = 0, height = 0;
  backend.GetClientSize(tolvane::platform::BackendWindowOf(window), &width, &height);
  // Unlike a Resized event, this reports the size even when it is unchanged, so OnResize runs on
  // every Show.
  HandleResized(width, height);
}

void TForm::Close() {
  // The handler can change the action. caNone keeps the form open; for the main form, any other
  // value ends the program.
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (Application->MainForm() == this) {
    Application->Terminate();
  }
  // Other forms are never shown by this program; hiding one is a no-op.
}

// ---------------------------------------------------------------------------
namespace {
TApplication gApplication;
}  // namespace

TApplication* Application = &gApplication;
char DecimalSeparator = '.';

TApplication::TApplication() : TComponent(nullptr) {}

// Forms must be destroyed in this body, while timers_ still exists: timers owned by a form take
// themselves off that list. Left to the TComponent destructor, this would happen after timers_ was
// gone.
TApplication::~TApplication() { DestroyForms(); }

void TApplication::Initialize() {}

// First of three steps: this call, then the form's constructor, which uses up the class, then
// FinishFormCreation.
void TApplication::BeginFormCreation(const TFormClass* formClass) {
  tolvane::platform::gConstructingFormClass = formClass;
}

void TApplication::FinishFormCreation(TForm* form) {
  try {
    form->BindPublishedFields();
    form->AfterConstruction();
    // Every form has its window from here on, shown or not.
    form->GetHandle();
  } catch (...) {
    // A form that fails here is destroyed completely, with OnDestroy if it got as far as OnCreate,
    // and the caller sees the original exception.
    TComponent::Destroy(form);
    throw;
  }
  // The first form to finish becomes the main form, so mainForm_ is still null while that form's
  // OnCreate runs.
  if (mainForm_ == nullptr) mainForm_ = form;
}

void TApplication::DestroyForms() {
  while (ComponentCount() > 0) {
    TComponent* last = Component(ComponentCount() - 1);
    // Cleared before the form is destroyed, so the application no longer points to it while
    // OnDestroy runs.
    if (last == mainForm_) mainForm_ = nullptr;
    try {
      TComponent::Destroy(last);
    } catch (...) {
      // A failing destruction handler at the end of the program changes
      // nothing more; the remaining forms are still destroyed.
    }
  }
  mainForm_ = nullptr;
}

void TApplication::ShowException(Exception* exception) {
  std::string text = tolvane::platform::Cp1251ToUtf8(exception->Message.c_str());
  std::string title = tolvane::platform::Cp1251ToUtf8(Title.c_str());
  CurrentBackend().ShowMessageBox(tolvane::platform::MessageBoxKind::Error, title.c_str(), text.c_str());
}

// The pointer must be to a platform Event. Events for a window that belongs to no form are
// ignored.
void TApplication::Dispatch(const void* raw) {
  using tolvane::platform::EventType;
  const auto& event = *static_cast<const tolvane::platform::Event*>(raw);
  TForm* form = tolvane::platform::FormOfBackendWindow(event.window);
  switch (event.type) {
    case EventType::CloseRequested:
      if (form != nullptr) form->Close();
      break;
    case EventType::Resized:
      // The setters and Show have already reported the size they produced; comparing here keeps
      // the window system's later event from running OnResize a second time.
      if (form != nullptr && (event.width != form->GetClientWidth() || event.height != form->GetClientHeight())) {
        form->HandleResized(event.width, event.height);
      }
      break;
    case EventType::Exposed:
      if (form != nullptr && form->Showing()) form->HandlePaint();
      break;
    case EventType::Quit:
      // Quitting goes through the main form's Close, so its OnClose handler can still refuse.
      if (mainForm_ != nullptr) {
        mainForm_->Close();
      } else {
        Terminate();
      }
      break;
    case EventType::Other:
      break;
  }
}

// Polls the timers, then handles at most one event. False means that the queue was empty, which
// sends Run on to Idle.
bool TApplication::ProcessMessage() {
  auto& backend = CurrentBackend();
  if (!timers_.empty()) {
    const std::uint32_t now = backend.Ticks();
    // Indexed, with the size read again at each step, because a timer handler may enable or
    // disable timers and so change this vector; iterators would become invalid.
    for (std::size_t i = 0; i < timers_.size(); ++i) timers_[i]->Poll(now);
  }
  tolvane::platform::Event event;
  if (!backend.PollEvent(&event)) return false;
  Dispatch(&event);
  return true;
}

void TApplication::Idle() {
  bool done = true;
  if (OnIdle) OnIdle(this, done);
  // A handler that clears done is called again without waiting, as soon as the queue is empty. The
  // check of terminated_ avoids blocking after the handler has ended the program.
  if (!done || terminated_) return;
  // Nothing more to do until a message comes (or the next timer is due).
  int timeout = -1;
  // Timers are polled only in ProcessMessage, so the wait is cut short to get back there; with -1
  // a due timer would stand still until some event came.
  if (!timers_.empty()) timeout = 10;
  tolvane::platform::Event event;
  if (CurrentBackend().WaitEvent(&event, timeout)) Dispatch(&event);
}

void TApplication::Run() {
  if (mainForm_ == nullptr) return;
  // Outside the try block: an exception from the first OnResize reaches Run's caller instead of
  // the message box.
  mainForm_->Show();
  while (!terminated_) {
    // The try is inside the loop, so a failing handler costs only the current round and the
    // program goes on.
    try {
      if (!ProcessMessage()) Idle();
    } catch (Exception& exception) {
      ShowException(&exception);
    } catch (...) {
      // Other exceptions are swallowed, as the message loop always did.
    }
  }
}

// ---------------------------------------------------------------------------
void ShowMessage(const AnsiString& message) {
  std::string text = tolvane::platform::Cp1251ToUtf8(message.c_str());
  std::string title = tolvane::platform::Cp1251ToUtf8(Application->Title.c_str());
  CurrentBackend().ShowMessageBox(tolvane::platform::MessageBoxKind::Plain, title.c_str(), text.c_str());
}

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  if (format != ffGeneral) throw Exception("Only the general float format is available");
  // DecimalSeparator is read at each call, so a change to it takes effect from the next
  // conversion.
  std::string text = tolvane::platform::FormatGeneral(value, precision, digits, DecimalSeparator);
  return AnsiString(text.c_str(), static_cast<int>(text.size()));
}

// 15 is the number of significant decimal digits a double is certain to preserve.
AnsiString FloatToStr(double value) { return FloatToStrF(value, ffGeneral, 15, 0); }
