#include "vcl/msgbox.h"

#include <QMessageBox>
#include <QPushButton>

#include "vcl/dialoglook.h"

void MessageDlg(const QString& text, TMsgDlgType type) {
  QMessageBox box;
  // Above every window, the set-up dialogs that stay on top included: a modal box behind one
  // would hold the program with nothing to answer in sight.
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  switch (type) {
    case TMsgDlgType::mtError:
      box.setWindowTitle(QStringLiteral("Error"));
      box.setIcon(QMessageBox::Critical);
      break;
    case TMsgDlgType::mtWarning:
      box.setWindowTitle(QStringLiteral("Warning"));
      box.setIcon(QMessageBox::Warning);
      break;
    case TMsgDlgType::mtInformation:
      box.setWindowTitle(QStringLiteral("Information"));
      box.setIcon(QMessageBox::Information);
      break;
  }
  box.setText(text);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.adjustSize();
  CentreOnScreen(&box);
  box.exec();
}
