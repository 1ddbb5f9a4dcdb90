#pragma once

#include "ui_about.h"
#include "vcl/form.h"

class TfrmAbout : public TForm, public Ui::TfrmAbout {
  Q_OBJECT
 public:
  TfrmAbout();
  void FormCreate();
};

extern TfrmAbout* frmAbout;
