#include "vcl/dialoglook.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QFont SansSerifFont(int pixelSize) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  return font;
}

void UseDialogFont(QWidget* dialog) {
  QFont font = dialog->font();
  font.setStretch(QFont::SemiCondensed);
  dialog->setFont(font);
}

void FitCaption(QWidget* control) {
  control->resize(std::max(control->width(), control->sizeHint().width()), control->height());
}

void CentreOnScreen(QWidget* window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->geometry().center());
  window->move(frame.topLeft());
}
