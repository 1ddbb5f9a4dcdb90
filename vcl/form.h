// The base of the dialogs: a QDialog keeps its default button (Enter presses it), but here no
// window answers Esc, so that with the keyboard hook on the key reaches the hook and nothing
// else. The close box hides the dialog.
#pragma once

#include <QDialog>
#include <QKeyEvent>

class TForm : public QDialog {
 public:
  explicit TForm(Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
      : QDialog(nullptr, flags) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      event->ignore();
      return;
    }
    QDialog::keyPressEvent(event);
  }
};
