// The application object: form creation, the message loop with its idle
// handler, the dispatch of window-system events to the forms,
// exceptions shown in an error box, and the plain message dialog.
#include "platform/vcl/application.h"

#include <exception>
#include <string>

#include "platform/backends/backend.h"
#include "platform/win32/encoding.h"
#include "platform/win32/window_records.h"

using tolvane::platform::CurrentBackend;

namespace {

// The application's form whose window this is, or nullptr.
TForm* FormOfWindow(const TApplication& application, tolvane::platform::BackendWindow window) {
  for (int i = 0; i < application.ComponentCount(); ++i) {
    auto* form = dynamic_cast<TForm*>(application.Component(i));
    if (form != nullptr && form->HandleAllocated() && tolvane::platform::BackendWindowOf(form->Handle) == window) {
      return form;
    }
  }
  return nullptr;
}

}  // namespace

TApplication* Application = nullptr;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() { DestroyForms(); }

void TApplication::Initialize() {}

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
    TComponent::Destroy(form);
    throw;
  }
  if (mainForm_ == nullptr) mainForm_ = form;
}

void TApplication::DestroyForms() {
  while (ComponentCount() > 0) {
    TComponent* last = Component(ComponentCount() - 1);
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

void TApplication::Dispatch(const void* raw) {
  using tolvane::platform::EventType;
  const auto& event = *static_cast<const tolvane::platform::Event*>(raw);
  TForm* form = FormOfWindow(*this, event.window);
  switch (event.type) {
    case EventType::CloseRequested:
      if (form != nullptr && form->Close() && form == mainForm_) Terminate();
      break;
    case EventType::Resized:
      if (form != nullptr && (event.width != form->GetClientWidth() || event.height != form->GetClientHeight())) {
        form->HandleResized(event.width, event.height);
      }
      break;
    case EventType::Exposed:
      if (form != nullptr && form->Showing()) form->HandlePaint();
      break;
    case EventType::Quit:
      if (mainForm_ == nullptr || mainForm_->Close()) Terminate();
      break;
    case EventType::Other:
      break;
  }
}

bool TApplication::ProcessMessage() {
  tolvane::platform::Event event;
  if (!CurrentBackend().PollEvent(&event)) return false;
  Dispatch(&event);
  return true;
}

void TApplication::Idle() {
  bool done = true;
  if (OnIdle) OnIdle(this, done);
  if (!done || terminated_) return;
  // Nothing more to do until a message comes.
  tolvane::platform::Event event;
  if (CurrentBackend().WaitEvent(&event)) Dispatch(&event);
}

namespace {

// An exception that is not the class library's: the message loop goes on
// without a box, as it always did, but says on stderr what it passed over.
void ReportForeignException() {
  const char* what = "an exception of unknown type";
  try {
    throw;
  } catch (const std::exception& exception) {
    what = exception.what();
  } catch (...) {
  }
  CurrentBackend().WriteMessageLine(Application->Title.c_str(), (std::string("the message loop ignored ") + what).c_str());
}

}  // namespace

#if defined(_WIN32)
void TApplication::DispatchImmediately(const void* event) {
  try {
    Dispatch(event);
  } catch (Exception& exception) {
    ShowException(&exception);
  } catch (...) {
    ReportForeignException();
  }
}
#endif

void TApplication::Run() {
  if (mainForm_ == nullptr) return;
#if defined(_WIN32)
  tolvane::platform::SetImmediateEventHandler(
      [](const tolvane::platform::Event& event) { Application->DispatchImmediately(&event); });
#endif
  mainForm_->Show();
  while (!terminated_) {
    try {
      if (!ProcessMessage()) Idle();
    } catch (Exception& exception) {
      ShowException(&exception);
    } catch (...) {
      ReportForeignException();
    }
  }
}

void ShowMessage(const AnsiString& message) {
  std::string text = tolvane::platform::Cp1251ToUtf8(message.c_str());
  std::string title = tolvane::platform::Cp1251ToUtf8(Application->Title.c_str());
  CurrentBackend().ShowMessageBox(tolvane::platform::MessageBoxKind::Plain, title.c_str(), text.c_str());
}
