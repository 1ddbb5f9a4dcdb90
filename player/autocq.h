// The auto-CQ dialog: switches the repeat on or off, picks the repeated message and sets the
// pause. Filled from the player state at every opening; OK stores the three values there.
#pragma once

#include "ui_autocq.h"
#include "vcl/form.h"

class TfrmAutoCQ : public TForm, public Ui::TfrmAutoCQ {
  Q_OBJECT
 public:
  TfrmAutoCQ();
  void FormCreate();
  void LoadFromMain();
  void ChkAutoCQClick(QObject* Sender);
  void btnOKClick(QObject* Sender);
  void btnCancelClick(QObject* Sender);
};

extern TfrmAutoCQ* frmAutoCQ;
