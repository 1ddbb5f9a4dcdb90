// The application object: the title the windows take, the program folder, and the default
// handler that shows an escaped exception's own message in an "Error" box.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <string>

#include "vcl/msgbox.h"

struct TApplication {
  QString Title;           // "Quorvel 1.5", set before any window is created
  std::string ExeFolder;   // the executable's folder, with a trailing "/"
};
extern TApplication Application;

// Shows an exception that no handler caught, as the default handler does.
void ShowException(const std::exception& e);

// Runs an event handler; an exception it lets escape ends in the default error box instead of
// crossing Qt's event loop.
template <class F>
void Dispatch(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    MessageDlg(QStringLiteral("Unknown error"), TMsgDlgType::mtError);
  }
}

class TQuorvelApplication : public QApplication {
 public:
  TQuorvelApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

class QWidget;
// Shows a window modelessly and brings it to the front, also when it is shown already.
void ShowForm(QWidget* form);
