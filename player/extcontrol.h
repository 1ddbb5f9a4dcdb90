// The external-control dialog: switches the main window's keyboard hook on and off.
#pragma once

#include "ui_extcontrol.h"
#include "vcl/form.h"

class TfrmExtControl : public TForm, public Ui::TfrmExtControl {
  Q_OBJECT
 public:
  TfrmExtControl();
  void FormCreate();
  void knOKClick();
  void knCancelClick();
};

extern TfrmExtControl* frmExtControl;
