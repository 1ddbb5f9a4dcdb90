#include "vcl/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
enum class Shape { kCheck, kCross };

QPixmap Draw(Shape shape, const QColor& colour, const QColor& edge) {
  QPixmap pixmap(18, 18);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  if (shape == Shape::kCheck) {
    path.moveTo(2.5, 9.5);
    path.lineTo(7, 14);
    path.lineTo(15.5, 3.5);
  } else {
    path.moveTo(4, 4);
    path.lineTo(14, 14);
    path.moveTo(14, 4);
    path.lineTo(4, 14);
  }
  p.setPen(QPen(edge, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  return pixmap;
}

QIcon Glyph(Shape shape, const QColor& colour, const QColor& edge) {
  QIcon icon;
  icon.addPixmap(Draw(shape, colour, edge), QIcon::Normal);
  icon.addPixmap(Draw(shape, QColor(0xA0, 0xA0, 0xA0), QColor(0xFF, 0xFF, 0xFF)), QIcon::Disabled);
  return icon;
}
}  // namespace

QIcon OkGlyph() { return Glyph(Shape::kCheck, QColor(0x00, 0xA0, 0x00), QColor(0x00, 0x50, 0x00)); }

QIcon CancelGlyph() { return Glyph(Shape::kCross, QColor(0xE0, 0x00, 0x00), QColor(0x80, 0x00, 0x00)); }
