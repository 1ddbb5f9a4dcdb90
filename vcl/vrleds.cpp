#include "vcl/vrleds.h"

#include <QPainter>

TVrUserLed::TVrUserLed(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TVrUserLed::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  repaint();
}

void TVrUserLed::setColors(const QColor& on, const QColor& off) {
  on_ = on;
  off_ = off;
  repaint();
}

void TVrUserLed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  QRect r = rect();
  // Frame.
  p.fillRect(r, Qt::black);
  r.adjust(1, 1, -1, -1);
  // Raised bevel: highlight on the top and left, shadow on the bottom and right.
  p.fillRect(r, pal.color(QPalette::Dark));
  p.fillRect(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1), pal.color(QPalette::Light));
  r.adjust(1, 1, -1, -1);
  // Space in the face colour, then the LED face.
  p.fillRect(r, pal.color(QPalette::Button));
  r.adjust(1, 1, -1, -1);
  p.fillRect(r, active_ ? on_ : off_);
}
