// Start-up: the application, its title, the seven windows, the message loop.
#include "platform/dlportio.h"
#include "platform/mci.h"
#include "player/application.h"
#include "player/main.h"
#include "player/startup.h"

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
    frmMain->show();
    result = app.exec();
    DestroyWindows();
  }
  return result;
}
