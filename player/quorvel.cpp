// Start-up: the application, its title, the seven windows, the message loop.
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <csignal>

#include "platform/dlportio.h"
#include "platform/mci.h"
#include "platform/runtime.h"
#include "player/main.h"
#include "player/startup.h"
#include "vcl/application.h"

namespace {
int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) close the main window the
// ordinary way, so that a keyed transmitter is unkeyed before the program ends.
void CloseMainWindowOnTermination(QObject* parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
    if (frmMain) frmMain->close();
  });
}
}  // namespace

int main(int argc, char** argv) {
  TQuorvelApplication app(argc, argv);
  InitApplicationLook();
  int result;
  {
    TMci mci;
    TServices services;
    services.exeFolder = ExecutableFolder();
    services.portBackend = CreateSystemPortBackend();
    services.mci = &mci;
    CreateWindows(std::move(services));
    CloseMainWindowOnTermination(&app);
    frmMain->show();
    result = app.exec();
    DestroyWindows();
  }
  return result;
}
