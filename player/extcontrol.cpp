#include "player/extcontrol.h"

#include "player/application.h"

TfrmExtControl* frmExtControl = nullptr;

TfrmExtControl::TfrmExtControl() {
  setupUi(this);
  FormCreate();
}

void TfrmExtControl::FormCreate() { setWindowTitle(Application.Title); }
