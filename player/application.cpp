#include "player/application.h"

#include <QFont>
#include <QWidget>
#include <unistd.h>

#include <climits>

TApplication Application;

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

void ShowException(const std::exception& e) {
  MessageDlg(QString::fromLocal8Bit(e.what()), TMsgDlgType::mtError);
}

TQuorvelApplication::TQuorvelApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The program ends when the main window closes, not when the last window does.
  setQuitOnLastWindowClosed(false);
}

bool TQuorvelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    MessageDlg(QStringLiteral("Unknown error"), TMsgDlgType::mtError);
  }
  return false;
}

void InitApplicationLook() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  QApplication::setFont(font);
}

void ShowForm(QWidget* form) {
  form->show();
  form->raise();
  form->activateWindow();
}
