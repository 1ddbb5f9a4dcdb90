#include "player/config.h"

#include "player/application.h"

TfrmConfig* frmConfig = nullptr;

TfrmConfig::TfrmConfig() {
  setupUi(this);
  FormCreate();
}

void TfrmConfig::FormCreate() { setWindowTitle(QStringLiteral("Configure ") + Application.Title); }
