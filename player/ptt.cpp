#include "player/ptt.h"

#include "player/main.h"
#include "player/settingsfile.h"
#include "vcl/application.h"
#include "vcl/dialoglook.h"
#include "vcl/glyphs.h"
#include "vcl/msgbox.h"

TfrmPTT* frmPTT = nullptr;

namespace {
// The delay is a signed 16-bit number of milliseconds: a text of digits only (leading zeros
// allowed) whose value is at most 32767, so that every stored value loads as it was typed.
bool ValidDelay(const QString& text) {
  if (text.isEmpty()) return false;
  int value = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c.unicode() - u'0');
    if (value > 32767) return false;
  }
  return true;
}
}  // namespace

TfrmPTT::TfrmPTT() {
  setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(140, 137);
  move(522, 220);
  UseDialogFont(this);
  for (QWidget* w : {static_cast<QWidget*>(chkPTTEnable), static_cast<QWidget*>(rbLPT1), static_cast<QWidget*>(rbLPT2),
                     static_cast<QWidget*>(Label2)})
    FitCaption(w);
  btnSave->setIcon(OkGlyph());

  ConnectHandler(chkPTTEnable, &QCheckBox::toggled, this, &TfrmPTT::chkPTTEnableClick);
  ConnectHandler(btnSave, &QPushButton::clicked, this, &TfrmPTT::btnSaveClick);

  Dispatch([this] { FormCreate(); });
}

void TfrmPTT::FormCreate() { setWindowTitle(QStringLiteral("PTT Settings")); }

void TfrmPTT::LoadFromMain() {
  const PTT& ptt = frmMain->pttSettings;
  chkPTTEnable->setChecked(ptt.enabled);
  if (ptt.port == "LPT1") rbLPT1->setChecked(true);
  if (ptt.port == "LPT2") rbLPT2->setChecked(true);
  EditPTTDelay->setText(QString::number(ptt.delay));
}

void TfrmPTT::chkPTTEnableClick(QObject*) {
  const bool on = chkPTTEnable->isChecked();
  rbLPT1->setEnabled(on);
  rbLPT2->setEnabled(on);
  EditPTTDelay->setEnabled(on);
}

void TfrmPTT::btnSaveClick(QObject*) {
  const QString delay = EditPTTDelay->text();
  if (!ValidDelay(delay)) {
    MessageDlg(QStringLiteral("Enter a valid PTT delay"), TMsgDlgType::mtWarning);
    return;
  }
  try {
    if (chkPTTEnable->isChecked())
      WriteSetting("PTTPort", rbLPT1->isChecked() ? "LPT1" : "LPT2");
    else
      WriteSetting("PTTPort", "None");
    WriteSetting("PTTDelay", delay.toStdString());
  } catch (const std::exception&) {
    MessageDlg(QStringLiteral("Could not save PTT settings!"), TMsgDlgType::mtError);
  }
  hide();
}

void TfrmPTT::WriteSetting(const std::string& key, const std::string& value) {
  WriteSettingFile(Application.ExeFolder + "settings.ini", key, value);
}
