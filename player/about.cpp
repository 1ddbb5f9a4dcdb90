#include "player/about.h"

#include "player/application.h"

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout() {
  setupUi(this);
  FormCreate();
}

void TfrmAbout::FormCreate() { setWindowTitle(QStringLiteral("About ") + Application.Title); }
