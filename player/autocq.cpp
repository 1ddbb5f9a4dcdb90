#include "player/autocq.h"

#include "player/application.h"

TfrmAutoCQ* frmAutoCQ = nullptr;

TfrmAutoCQ::TfrmAutoCQ() {
  setupUi(this);
  FormCreate();
}

void TfrmAutoCQ::FormCreate() { setWindowTitle(QStringLiteral("Auto CQ")); }
