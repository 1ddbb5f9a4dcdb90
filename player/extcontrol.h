#pragma once

#include "player/form.h"
#include "ui_extcontrol.h"

class TfrmExtControl : public TForm, public Ui::TfrmExtControl {
  Q_OBJECT
 public:
  TfrmExtControl();
  void FormCreate();
  void LoadFromMain() {}
};

extern TfrmExtControl* frmExtControl;
