// The Volume tool window: a vertical slider that sets, and a level bar that shows, the
// wave-output volume of the wave mapper. The level is 100 minus the slider position.
#pragma once

#include <QWidget>
#include <cstdint>

#include "ui_volume.h"

class QMoveEvent;
class QShowEvent;

class TfrmVolume : public QWidget, public Ui::TfrmVolume {
  Q_OBJECT
 public:
  TfrmVolume();
  void FormCreate();
  void FormShow();
  void TrackBarVolumeChange();
  bool GetWaveVolume(uint32_t& left, uint32_t& right);
  bool SetWaveVolume(uint32_t volume);

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void ApplyOuterWidth();
};

extern TfrmVolume* frmVolume;
