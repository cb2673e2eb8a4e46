// The settings dialog: mouse sensitivity and movement speed. The program
// creates it hidden and never shows it.
#pragma once

#include "platform/vcl/vcl.h"

class TForm1 : public TForm {
 public:  // published: bound by name from the form resource
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TEdit* Edit1 = nullptr;
  TEdit* Edit2 = nullptr;
  TBitBtn* BitBtn1 = nullptr;

  explicit TForm1(TComponent* Owner);

  static const TFormClass ClassInfo;
};

extern TForm1* Form1;
