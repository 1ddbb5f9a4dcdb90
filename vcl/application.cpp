#include "vcl/application.h"

#include <QWidget>

TApplication Application;

void ShowException(const std::exception& e) { MessageDlg(QString::fromLocal8Bit(e.what()), TMsgDlgType::mtError); }

TQuorvelApplication::TQuorvelApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The program ends when the main window closes, not when the last window does.
  setQuitOnLastWindowClosed(false);
}

bool TQuorvelApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Dispatch([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

void ShowForm(QWidget* form) {
  form->show();
  form->raise();
  form->activateWindow();
}
