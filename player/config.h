// The message set-up dialog: for each of the seven messages its sound file and the caption of
// its button. Filled from the player state; Save writes the fourteen values to "settings.ini"
// and has the main window load them.
#pragma once

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <string>

#include "ui_config.h"
#include "vcl/form.h"

class TfrmConfig : public TForm, public Ui::TfrmConfig {
  Q_OBJECT
 public:
  TfrmConfig();
  QFileDialog* OpenDialog = nullptr;
  std::array<QPushButton*, 7> textButtons{};
  std::array<QPushButton*, 7> pathButtons{};
  std::array<QLineEdit*, 7> pathEdits{};
  std::array<QCheckBox*, 7> defaultChecks{};

  void FormCreate();
  void LoadFromMain();
  void ChkDefaultMsgClick(QObject* Sender);
  void btnPathClick(QObject* Sender);
  void btnTextClick(QObject* Sender);
  void btnSaveClick(QObject* Sender);
  void BitBtn1Click(QObject* Sender);

 private:
  QString chosenFile_;  // the file last confirmed in OpenDialog
};

extern TfrmConfig* frmConfig;
