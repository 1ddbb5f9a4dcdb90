#include "player/application.h"

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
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

namespace {
// The program's icon: 32 x 32 in a handful of the classic 16 colours, a microphone over the
// two bars of a transmit signal.
QIcon ApplicationIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x80, 0x00, 0x00));
  p.drawRoundedRect(11, 2, 10, 16, 5, 5);
  p.setBrush(QColor(0xFF, 0x00, 0x00));
  p.drawRoundedRect(13, 4, 6, 11, 3, 3);
  p.setBrush(QColor(0x00, 0x00, 0x00));
  p.drawRect(15, 18, 2, 7);
  p.drawRect(10, 25, 12, 2);
  p.setBrush(QColor(0x00, 0x80, 0x00));
  p.drawRect(3, 8, 3, 12);
  p.drawRect(26, 8, 3, 12);
  p.setBrush(QColor(0x00, 0xFF, 0x00));
  p.drawRect(6, 11, 2, 6);
  p.drawRect(24, 11, 2, 6);
  return QIcon(pixmap);
}
}  // namespace

void InitApplicationLook() {
  QApplication::setWindowIcon(ApplicationIcon());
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
