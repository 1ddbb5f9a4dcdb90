#include "player/startup.h"

#include "platform/dlportio.h"
#include "player/about.h"
#include "player/application.h"
#include "player/autocq.h"
#include "player/config.h"
#include "player/extcontrol.h"
#include "player/main.h"
#include "player/ptt.h"
#include "volume/volume.h"

void CreateWindows(TServices services) {
  Application.Title = QStringLiteral("Quorvel 1.5");
  Application.ExeFolder = services.exeFolder;
  frmMain = new TfrmMain(std::move(services.portBackend), services.mci);
  frmAbout = new TfrmAbout();
  frmConfig = new TfrmConfig();
  frmVolume = new TfrmVolume();
  frmAutoCQ = new TfrmAutoCQ();
  frmPTT = new TfrmPTT();
  frmExtControl = new TfrmExtControl();
}

void DestroyWindows() {
  delete frmExtControl;
  frmExtControl = nullptr;
  delete frmPTT;
  frmPTT = nullptr;
  delete frmAutoCQ;
  frmAutoCQ = nullptr;
  delete frmVolume;
  frmVolume = nullptr;
  delete frmConfig;
  frmConfig = nullptr;
  delete frmAbout;
  frmAbout = nullptr;
  delete frmMain;
  frmMain = nullptr;
}
