#include "vcl/spinedit.h"

#include <QKeyEvent>

#include <algorithm>
#include <optional>

namespace {
bool SignAndDigits(const QString& text) {
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c >= u'0' && c <= u'9') continue;
    if (i == 0 && (c == u'+' || c == u'-')) continue;
    return false;
  }
  return true;
}

// The whole number that the text holds, within the 32-bit range.
std::optional<int> WholeNumber(const QString& text) {
  if (text.isEmpty() || !SignAndDigits(text)) return std::nullopt;
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}
}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) { setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue); }

QValidator::State TSpinEdit::validate(QString& text, int&) const {
  if (!SignAndDigits(text)) return QValidator::Invalid;
  const std::optional<int> value = WholeNumber(text);
  if (value && *value >= minimum() && *value <= maximum()) return QValidator::Acceptable;
  return QValidator::Intermediate;
}

void TSpinEdit::fixup(QString& text) const {
  const std::optional<int> value = WholeNumber(text);
  text = textFromValue(value ? std::clamp(*value, minimum(), maximum()) : minimum());
}

int TSpinEdit::valueFromText(const QString& text) const {
  const std::optional<int> value = WholeNumber(text);
  return value ? *value : minimum();
}

QString TSpinEdit::textFromValue(int value) const { return QString::number(value); }

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QSpinBox::keyPressEvent(event);
}
