// The application object: creates the forms, runs the message loop and
// calls the idle handler when the queue is empty; and the message dialog.
#pragma once

#include <new>
#include <type_traits>

#include "platform/vcl/forms.h"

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
  void ShowException(Exception* exception);
  // Handles one pending message, if any; true when one was handled.
  bool ProcessMessage();
#if defined(_WIN32)
  // Handles one window-system event at once, from inside the window
  // system's own call (a window procedure): exceptions are shown as the
  // message loop shows them and never passed on into the system.
  void DispatchImmediately(const void* event);
#endif

  AnsiString Title;
  TIdleEvent OnIdle;

  // Destroys the forms, as the end of the program does.
  void DestroyForms();

 private:
  void BeginFormCreation(const TFormClass* formClass);
  void FinishFormCreation(TForm* form);
  void Idle();
  void Dispatch(const void* event);

  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

// The application object of the run: made by the run before WinMain
// (tolvane::platform::ApplicationRun), null before and after it.
extern TApplication* Application;

namespace tolvane::platform {

// Makes the application object for one run of the program and points
// Application at it until the run is over. Nothing of it exists before
// main: the process's start runs no constructor of the program's.
class ApplicationRun {
 public:
  ApplicationRun() { Application = &application_; }
  ~ApplicationRun() { Application = nullptr; }
  ApplicationRun(const ApplicationRun&) = delete;
  ApplicationRun& operator=(const ApplicationRun&) = delete;

 private:
  TApplication application_;
};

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

void ShowMessage(const AnsiString& message);
