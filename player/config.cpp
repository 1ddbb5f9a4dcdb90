#include "player/config.h"

#include <QFile>
#include <QInputDialog>

#include <algorithm>

#include "player/ansitext.h"
#include "player/main.h"
#include "player/ptt.h"
#include "vcl/application.h"
#include "vcl/dialoglook.h"
#include "vcl/glyphs.h"
#include "vcl/msgbox.h"
#include "vcl/opendialog.h"

TfrmConfig* frmConfig = nullptr;

namespace {
// The default sound file of message index i: "sounds/msg<i + 1>.wav" in the program folder.
std::string DefaultFile(int i) { return Application.ExeFolder + "sounds/msg" + std::to_string(i + 1) + ".wav"; }

template <class T>
int RowOf(const std::array<T*, 7>& row, QObject* sender) {
  for (int i = 0; i < 7; ++i)
    if (row[i] == sender) return i;
  return -1;
}
}  // namespace

TfrmConfig::TfrmConfig() {
  setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(460, 311);
  move(356, 139);
  UseDialogFont(this);
  btnSave->setIcon(OkGlyph());
  BitBtn1->setIcon(CancelGlyph());

  OpenDialog = CreateOpenDialog(this, QStringLiteral("WAV file (*.wav)"));

  ConnectHandler(btnSave, &QPushButton::clicked, this, &TfrmConfig::btnSaveClick);
  ConnectHandler(BitBtn1, &QPushButton::clicked, this, &TfrmConfig::BitBtn1Click);

  Dispatch([this] { FormCreate(); });
}

void TfrmConfig::FormCreate() {
  setWindowTitle(QStringLiteral("Configure ") + Application.Title);

  for (int i = 0; i < 7; ++i) {
    auto* text = new QPushButton(this);
    auto* check = new QCheckBox(this);
    auto* edit = new QLineEdit(this);
    auto* path = new QPushButton(this);
    textButtons[i] = text;
    defaultChecks[i] = check;
    pathEdits[i] = edit;
    pathButtons[i] = path;

    // Placed in this order, which is also the tab order inside the panel.
    text->setParent(PanelButtons);
    check->setParent(PanelButtons);
    edit->setParent(PanelButtons);
    path->setParent(PanelButtons);

    const int top = i == 0 ? 20 : textButtons[i - 1]->y() + textButtons[i - 1]->height() + 10;
    text->setGeometry(10, top, 41, 25);
    check->setGeometry(text->x() + text->width() + 10, top + 4, 53, 17);
    edit->setGeometry(check->x() + check->width() + 10, top + 2, 270, 21);
    path->setGeometry(edit->x() + edit->width() + 10, top + 3, 41, 20);

    text->setText(QStringLiteral("Msg %1").arg(i + 1));
    text->setToolTip(QStringLiteral("Click on the button to change its description"));
    check->setText(QStringLiteral("Default"));
    FitCaption(check);
    check->setChecked(true);
    edit->setEnabled(false);
    path->setText(QStringLiteral("Path"));
    path->setToolTip(QStringLiteral("Click on the button to change the file"));
    path->setEnabled(false);

    ConnectHandler(text, &QPushButton::clicked, this, &TfrmConfig::btnTextClick);
    ConnectHandler(check, &QCheckBox::toggled, this, &TfrmConfig::ChkDefaultMsgClick);
    ConnectHandler(path, &QPushButton::clicked, this, &TfrmConfig::btnPathClick);
  }
}

void TfrmConfig::LoadFromMain() {
  for (int i = 0; i < 7; ++i) {
    const std::string& file = frmMain->msgFiles[i];
    SetPathBytes(pathEdits[i], file);
    SetCaptionBytes(textButtons[i], CaptionBytes(frmMain->msgButtons[i]));
    const bool isDefault = file == DefaultFile(i);
    defaultChecks[i]->setChecked(isDefault);
    pathEdits[i]->setEnabled(!isDefault);
    pathButtons[i]->setEnabled(!isDefault);
  }
}

void TfrmConfig::ChkDefaultMsgClick(QObject* Sender) {
  const int i = RowOf(defaultChecks, Sender);
  if (i < 0) return;
  if (defaultChecks[i]->isChecked()) {
    pathEdits[i]->setEnabled(false);
    pathButtons[i]->setEnabled(false);
    SetPathBytes(pathEdits[i], DefaultFile(i));
  } else {
    pathEdits[i]->setEnabled(true);
    pathButtons[i]->setEnabled(true);
  }
}

void TfrmConfig::btnPathClick(QObject* Sender) {
  const int i = RowOf(pathButtons, Sender);
  if (i < 0) return;
  // The dialog starts on the file confirmed last, in whichever row.
  if (!chosenFile_.isEmpty()) OpenDialog->selectFile(chosenFile_);
  if (OpenDialog->exec() != QDialog::Accepted) return;
  const QStringList files = OpenDialog->selectedFiles();
  if (files.isEmpty()) return;
  chosenFile_ = files.first();
  SetPathBytes(pathEdits[i], QFile::encodeName(chosenFile_).toStdString());
}

void TfrmConfig::btnTextClick(QObject* Sender) {
  const int i = RowOf(textButtons, Sender);
  if (i < 0) return;
  QInputDialog box(this);
  box.setInputMode(QInputDialog::TextInput);
  box.setWindowTitle(QStringLiteral("Button description"));
  box.setLabelText(QStringLiteral("Description:"));
  box.setTextValue(textButtons[i]->text());
  if (auto* edit = box.findChild<QLineEdit*>()) {
    edit->setMaxLength(255);
    edit->selectAll();
  }
  box.adjustSize();
  CentreOnScreen(&box);
  if (box.exec() == QDialog::Accepted) textButtons[i]->setText(box.textValue());
}

void TfrmConfig::btnSaveClick(QObject*) {
  try {
    for (int i = 0; i < 7; ++i) frmPTT->WriteSetting("filepath" + std::to_string(i), PathBytes(pathEdits[i]));
    for (int i = 0; i < 7; ++i) frmPTT->WriteSetting("btnText" + std::to_string(i), CaptionBytes(textButtons[i]));
    frmMain->LoadSettings();
  } catch (const std::exception&) {
    MessageDlg(QStringLiteral("Could not write to the configuration file"), TMsgDlgType::mtError);
  }
  hide();
}

void TfrmConfig::BitBtn1Click(QObject*) { hide(); }
