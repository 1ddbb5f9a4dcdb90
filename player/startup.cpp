#include "player/startup.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "platform/dlportio.h"
#include "platform/shell.h"
#include "player/about.h"
#include "player/autocq.h"
#include "player/config.h"
#include "player/extcontrol.h"
#include "player/main.h"
#include "player/ptt.h"
#include "vcl/application.h"
#include "vcl/dialoglook.h"
#include "vcl/helpviewer.h"
#include "volume/volume.h"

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
  QApplication::setFont(SansSerifFont(11));
}

void CreateWindows(TServices services) {
  Application.Title = QStringLiteral("Quorvel 1.5");
  SetHelpViewer(ShowHelpFile);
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
