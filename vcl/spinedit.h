// A number field with up and down buttons, as the auto-CQ interval needs it.
//
// Any text of digits with an optional sign may be typed, also one outside the bounds. Such a
// text is settled when the field is interpreted (focus leaving it, or interpretText()): a whole
// number within the 32-bit range goes to the nearer bound, anything else reads as the lower
// bound. Setting the value in code brings it within the bounds. Enter typed into the field is
// kept from the dialog, so it never presses the default button.
#pragma once

#include <QSpinBox>

class TSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  void fixup(QString& text) const override;
  int valueFromText(const QString& text) const override;
  QString textFromValue(int value) const override;
  void keyPressEvent(QKeyEvent* event) override;
};
