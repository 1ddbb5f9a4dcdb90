#pragma once

#include "player/form.h"
#include "ui_config.h"

class TfrmConfig : public TForm, public Ui::TfrmConfig {
  Q_OBJECT
 public:
  TfrmConfig();
  void FormCreate();
  void LoadFromMain() {}
};

extern TfrmConfig* frmConfig;
