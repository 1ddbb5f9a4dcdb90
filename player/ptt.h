#pragma once

#include <string>

#include "player/form.h"
#include "ui_ptt.h"

class TfrmPTT : public TForm, public Ui::TfrmPTT {
  Q_OBJECT
 public:
  TfrmPTT();
  void FormCreate();
  void LoadFromMain() {}
  // Replaces the value of one key of "settings.ini"; every failure is an exception.
  void WriteSetting(const std::string& key, const std::string& value);
};

extern TfrmPTT* frmPTT;
