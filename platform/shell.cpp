#include "platform/shell.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/helpviewer.h"

void ShellExecuteA(const std::string& file) {
  const QString path = QString::fromStdString(file);
  if (path.endsWith(QLatin1String(".hlp"), Qt::CaseInsensitive))
    ShowHelpFile(file);
  else
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
