#pragma once

#include "player/form.h"
#include "ui_about.h"

class TfrmAbout : public TForm, public Ui::TfrmAbout {
  Q_OBJECT
 public:
  TfrmAbout();
  void FormCreate();
  void LoadFromMain() {}
};

extern TfrmAbout* frmAbout;
