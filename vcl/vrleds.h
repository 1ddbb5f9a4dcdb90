// A painted LED indicator: black frame, raised bevel, a face-coloured gap, then the face in
// the on or off colour. Setting Active to a new value repaints at once (repaint, not update),
// so the LED shows even while the GUI thread blocks right afterwards.
#pragma once

#include <QColor>
#include <QWidget>

class TVrUserLed : public QWidget {
  Q_OBJECT
 public:
  explicit TVrUserLed(QWidget* parent = nullptr);

  bool Active() const { return active_; }
  void setActive(bool active);

  void setColors(const QColor& on, const QColor& off);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool active_ = false;
  QColor on_{0x00, 0xFF, 0x00};
  QColor off_{0x00, 0x80, 0x00};
};
