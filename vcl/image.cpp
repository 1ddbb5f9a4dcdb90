#include "vcl/image.h"

#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

bool TImage::LoadPicture(const void* data, size_t size) {
  const bool loaded = picture_.LoadFromMemory(data, size);
  if (loaded && AutoSize) resize(picture_.Width(), picture_.Height());
  update();
  return loaded;
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.Empty()) return;
  QPainter painter(this);
  picture_.Draw(painter, QRect(0, 0, picture_.Width(), picture_.Height()));
}
