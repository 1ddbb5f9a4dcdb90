#include "volume/volume.h"

#include "player/application.h"

TfrmVolume* frmVolume = nullptr;

TfrmVolume::TfrmVolume() {
  setupUi(this);
  FormCreate();
}

void TfrmVolume::FormCreate() { setWindowTitle(QStringLiteral("Volume")); }
