#include "platform/shell.h"

#include <QProcess>
#include <QString>

namespace {
std::function<void(const std::string&)>& HelpViewer() {
  static std::function<void(const std::string&)> viewer;
  return viewer;
}
}  // namespace

void SetHelpViewer(std::function<void(const std::string& path)> viewer) { HelpViewer() = std::move(viewer); }

void ShellExecuteA(const std::string& file) {
  const QString path = QString::fromLocal8Bit(file);
  if (path.endsWith(QLatin1String(".hlp"), Qt::CaseInsensitive)) {
    if (HelpViewer()) HelpViewer()(file);
  } else {
    QProcess::startDetached(QStringLiteral("xdg-open"), {path});
  }
}
