// The application object: the title the windows take, the program folder, and the default
// handler that shows an escaped exception's own message in an "Error" box. Event handlers run
// through Dispatch, so that no exception crosses Qt's event loop.
#pragma once

#include <QApplication>
#include <QObject>
#include <QString>
#include <exception>
#include <string>
#include <utility>

#include "vcl/msgbox.h"

struct TApplication {
  QString Title;          // "Quorvel 1.5", set before any window is created
  std::string ExeFolder;  // the executable's folder, with a trailing "/"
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

// A callable that runs receiver's handler, with the arguments it is called with, through Dispatch.
template <class R, class... Args>
auto Dispatched(R* receiver, void (R::*handler)(Args...)) {
  return [receiver, handler](Args... args) { Dispatch([&] { (receiver->*handler)(std::forward<Args>(args)...); }); };
}

// Connects a signal to an event handler of receiver, run through Dispatch. The signal's own
// arguments are dropped; a handler that takes a Sender is given the object that sent the signal.
template <class S, class Signal, class R>
void ConnectHandler(S* sender, Signal signal, R* receiver, void (R::*handler)()) {
  QObject::connect(sender, signal, receiver, [receiver, handler] { Dispatch([&] { (receiver->*handler)(); }); });
}
template <class S, class Signal, class R>
void ConnectHandler(S* sender, Signal signal, R* receiver, void (R::*handler)(QObject* Sender)) {
  QObject::connect(sender, signal, receiver,
                   [sender, receiver, handler] { Dispatch([&] { (receiver->*handler)(sender); }); });
}

class TQuorvelApplication : public QApplication {
 public:
  TQuorvelApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

class QWidget;
// Shows a window modelessly and brings it to the front, also when it is shown already.
void ShowForm(QWidget* form);
