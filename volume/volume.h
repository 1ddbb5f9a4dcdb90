#pragma once

#include <QWidget>
#include "ui_volume.h"

class TfrmVolume : public QWidget, public Ui::TfrmVolume {
  Q_OBJECT
 public:
  TfrmVolume();
  void FormCreate();
  void LoadFromMain() {}
};

extern TfrmVolume* frmVolume;
