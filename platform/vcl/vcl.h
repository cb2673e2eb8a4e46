// The subset of the GUI class library that the program uses: the string
// type, exceptions, components, forms with resource-declared properties and
// events, the application object with its message loop, message dialogs and
// float-to-text conversion. The program includes this header only.
//
// Forms get their properties, components and event bindings from their form
// resource (a text .dfm embedded into the executable), read while the form
// is constructed. A form class lists its published fields and methods in a
// TFormClass, from which the resource's names are bound.
#pragma once

#include "platform/vcl/string.h"       // AnsiString, FloatToStr
#include "platform/vcl/components.h"   // TObject, Exception, TComponent, controls, TTimer
#include "platform/vcl/forms.h"        // TForm and the published tables
#include "platform/vcl/application.h"  // TApplication, Application, ShowMessage
