#include "platform/shell.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

void ShellExecuteA(const std::string& file) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
}
