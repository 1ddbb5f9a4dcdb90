#pragma once

#include "player/form.h"
#include "ui_autocq.h"

class TfrmAutoCQ : public TForm, public Ui::TfrmAutoCQ {
  Q_OBJECT
 public:
  TfrmAutoCQ();
  void FormCreate();
  void LoadFromMain() {}
};

extern TfrmAutoCQ* frmAutoCQ;
