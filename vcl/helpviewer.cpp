#include "vcl/helpviewer.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>

namespace {

class THelpViewer : public QPlainTextEdit {
 public:
  THelpViewer() {
    setWindowFlags(Qt::Window);
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The help text lines its columns up with blanks.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(QApplication::font().pixelSize() > 0 ? QApplication::font().pixelSize() : 11);
    setFont(fixed);
    resize(640, 420);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      hide();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
};

QPointer<THelpViewer> viewer;

}  // namespace

void ShowHelpFile(const std::string& path) {
  if (viewer == nullptr) {
    viewer = new THelpViewer();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete viewer; });
  }
  QFile file(QString::fromLocal8Bit(path));
  const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  const QString title = lines.takeFirst();
  while (!lines.isEmpty() && lines.first().isEmpty()) lines.removeFirst();
  viewer->setWindowTitle(title);
  viewer->setPlainText(lines.join(QLatin1Char('\n')));
  viewer->show();
  viewer->raise();
  viewer->activateWindow();
}
