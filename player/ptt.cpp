#include "player/ptt.h"

#include "player/application.h"
#include "player/settingsfile.h"

TfrmPTT* frmPTT = nullptr;

TfrmPTT::TfrmPTT() {
  setupUi(this);
  FormCreate();
}

void TfrmPTT::FormCreate() { setWindowTitle(QStringLiteral("PTT Settings")); }

void TfrmPTT::WriteSetting(const std::string& key, const std::string& value) {
  WriteSettingFile(Application.ExeFolder + "settings.ini", key, value);
}
