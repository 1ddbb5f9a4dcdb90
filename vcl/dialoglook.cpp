#include "vcl/dialoglook.h"

#include <QFont>
#include <QWidget>

#include <algorithm>

void UseDialogFont(QWidget* dialog) {
  QFont font = dialog->font();
  font.setStretch(QFont::SemiCondensed);
  dialog->setFont(font);
}

void FitCaption(QWidget* control) {
  control->resize(std::max(control->width(), control->sizeHint().width()), control->height());
}
