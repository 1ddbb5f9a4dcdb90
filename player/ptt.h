// The PTT dialog: PTT keying on or off, the port whose pin 16 keys the transmitter, and the
// PTT delay. Filled from the player state; Save writes "PTTPort" and "PTTDelay" to
// "settings.ini", which take effect at the next settings load.
#pragma once

#include <string>

#include "ui_ptt.h"
#include "vcl/form.h"

class TfrmPTT : public TForm, public Ui::TfrmPTT {
  Q_OBJECT
 public:
  TfrmPTT();
  void FormCreate();
  void LoadFromMain();
  void chkPTTEnableClick(QObject* Sender);
  void btnSaveClick(QObject* Sender);
  // Replaces the value of one key of "settings.ini"; every failure is an exception.
  void WriteSetting(const std::string& key, const std::string& value);
};

extern TfrmPTT* frmPTT;
