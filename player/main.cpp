#include "player/main.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/diagnostic.h"
#include "platform/mci.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/shortpath.h"
#include "player/about.h"
#include "player/ansitext.h"
#include "player/autocq.h"
#include "player/config.h"
#include "player/extcontrol.h"
#include "player/ptt.h"
#include "player/settingsfile.h"
#include "vcl/application.h"
#include "vcl/msgbox.h"
#include "volume/volume.h"

TfrmMain* frmMain = nullptr;

namespace {
constexpr uint16_t kLpt1 = 888;
constexpr uint16_t kLpt2 = 632;
constexpr uint8_t kPttBit = 4;

// A path in an MCI command stands in double quotes. A path that itself holds a quote cannot
// be written that way; it becomes an empty element, which MCI refuses.
std::string QuotedMciPath(const std::string& path) {
  if (path.find('"') != std::string::npos) return "\"\"";
  return "\"" + path + "\"";
}

// Raises (set) or releases (clear) the PTT bit of the control register; writes only when the
// bit must change, putting back the other bits as read.
void SwitchPtt(TDLPortIO& port, uint16_t controlRegister, bool raise) {
  const bool isSet = (port.ReadPortByte(controlRegister) & kPttBit) != 0;
  if (isSet == raise) return;
  const uint8_t value = port.ReadPortByte(controlRegister);
  port.WritePortByte(controlRegister, static_cast<uint8_t>(raise ? value + kPttBit : value - kPttBit));
}

// The keyed register as the process's last moments see it: exit() may come from anywhere (Qt
// calls it when the X server goes away), and must not leave the transmitter keyed. The lock
// keeps such an exit from racing a raise on the GUI thread; once it has run, nothing raises.
struct TExitUnkey {
  std::mutex lock;
  TDLPortIO* port = nullptr;
  uint16_t keyedRegister = 0;
  bool ended = false;
};
TExitUnkey exitUnkey;

void UnkeyAtExit() {
  std::lock_guard<std::mutex> guard(exitUnkey.lock);
  exitUnkey.ended = true;
  if (exitUnkey.port == nullptr || exitUnkey.keyedRegister == 0 || !exitUnkey.port->ActiveHW()) return;
  try {
    SwitchPtt(*exitUnkey.port, exitUnkey.keyedRegister, false);
  } catch (const std::exception&) {
  }
  exitUnkey.keyedRegister = 0;
}

uint16_t VirtualKeyFromQtKey(int key) {
  if (key == Qt::Key_Escape) return VK_ESCAPE;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<uint16_t>(VK_F1 + (key - Qt::Key_F1));
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return static_cast<uint16_t>(key);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Tab:
      return VK_TAB;
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    default:
      return 0;
  }
}
}  // namespace

TfrmMain::TfrmMain(std::unique_ptr<TPortBackend> portBackend, TMci* mci)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      mci_(mci) {
  setupUi(this);
  TimerAutoCQ = new QTimer(this);
  TimerAutoCQ->setTimerType(Qt::PreciseTimer);
  TimerAutoCQ->setInterval(2000);
  DLPortIO = std::make_unique<TDLPortIO>(std::move(portBackend));
  {
    static const bool registered = std::atexit(UnkeyAtExit) == 0;
    (void)registered;
    std::lock_guard<std::mutex> guard(exitUnkey.lock);
    exitUnkey.port = DLPortIO.get();
    exitUnkey.keyedRegister = 0;
    exitUnkey.ended = false;
  }
  Hook = new TGpKeyboardHook(this);
  Hook->OnKeyAction = Dispatched(this, &TfrmMain::HookKeyAction);

  LEDTx->setColors(QColor(0x00, 0xFF, 0x00), QColor(0x00, 0x80, 0x00));
  LEDPtt->setColors(QColor(0xFF, 0x00, 0x00), QColor(0x80, 0x00, 0x00));
  LEDRecord->setColors(QColor(0xFF, 0x00, 0x00), QColor(0x80, 0x00, 0x00));

  MainMenu1->installEventFilter(this);

  ConnectHandler(TimerAutoCQ, &QTimer::timeout, this, &TfrmMain::TimerAutoCQTimer);
  ConnectHandler(Configure, &QAction::triggered, this, &TfrmMain::ConfigureClick);
  ConnectHandler(PTT1, &QAction::triggered, this, &TfrmMain::PTT1Click);
  ConnectHandler(Externcontrol1, &QAction::triggered, this, &TfrmMain::Externcontrol1Click);
  ConnectHandler(AutoCQ1, &QAction::triggered, this, &TfrmMain::AutoCQ1Click);
  ConnectHandler(Volume1, &QAction::triggered, this, &TfrmMain::Volume1Click);
  ConnectHandler(N2, &QAction::triggered, this, &TfrmMain::N2Click);
  ConnectHandler(About1, &QAction::triggered, this, &TfrmMain::About1Click);

  // Fixed size: the client area below the menu bar is 352 x 67; minimise, no maximise.
  centralwidget->setFixedSize(352, 67);
  setFixedSize(352, 67 + MainMenu1->sizeHint().height());
  move(414, 240);

  Dispatch([this] { FormCreate(); });
}

TfrmMain::~TfrmMain() {
  // A window destroyed without its close still unkeys, and stops what plays: a play still
  // running would notify notifyWnd after it is gone.
  FormClose();
  std::lock_guard<std::mutex> guard(exitUnkey.lock);
  if (exitUnkey.port == DLPortIO.get()) exitUnkey.port = nullptr;
}

void TfrmMain::FormCreate() {
  DLPortIO->DriverPath = Application.ExeFolder + "drivers/";
  DLPortIO->DLLPath = Application.ExeFolder + "drivers/";
  setWindowTitle(Application.Title);
  notifyWnd = new TNotifyWindow(Dispatched(this, &TfrmMain::WndProc), this);

  for (int i = 0; i < 7; ++i) {
    auto* button = new QPushButton(this);
    msgButtons[i] = button;
    button->setParent(PanelButtons);
    button->setGeometry(i == 0 ? 7 : msgButtons[i - 1]->x() + msgButtons[i - 1]->width() + 7, 8, 41, 25);
    button->setText(QStringLiteral("Msg %1").arg(i + 1));
    button->setAutoDefault(false);
    ConnectHandler(button, &QPushButton::clicked, this, &TfrmMain::PlayMessage);
    button->installEventFilter(this);
  }

  autoCQEnabled = false;
  autoCQInterval = 2500;
  autoCQMessage = 0;

  LoadSettings();
  Hook->DeactivateHook();
}

void TfrmMain::LoadSettings() {
  try {
    TTextReader reader(Application.ExeFolder + "settings.ini");
    std::string line;
    while (reader.ReadLine(line)) {
      const TSettingsLine setting = ParseSettingsLine(line);
      switch (setting.kind) {
        case TSettingsLine::kFilepath:
          msgFiles[setting.index] = setting.value;
          break;
        case TSettingsLine::kBtnText:
          SetCaptionBytes(msgButtons[setting.index], setting.value);
          break;
        case TSettingsLine::kPTTPort:
          pttSettings.port = setting.value;
          break;
        case TSettingsLine::kPTTDelay:
          pttSettings.delay = static_cast<int16_t>(std::clamp<int32_t>(setting.number, 0, 32767));
          break;
        case TSettingsLine::kOther:
          break;
      }
      pttSettings.enabled = pttSettings.port != "None";
    }
    portAddress = pttSettings.port == "LPT1" ? kLpt1 : pttSettings.port == "LPT2" ? kLpt2 : 0;
  } catch (const std::exception&) {
    MessageDlg(QStringLiteral("Could not load the configuration file"), TMsgDlgType::mtError);
  }
  if (pttSettings.enabled) {
    const bool wasOpen = DLPortIO->ActiveHW();
    // Our port layer reports a failed opening in ActiveHW and LastError, not by throwing; an
    // exception from it all the same gets the load's own box.
    try {
      DLPortIO->OpenPortDriver();
    } catch (const std::exception&) {
      MessageDlg(QStringLiteral("Could not open port driver"), TMsgDlgType::mtError);
    }
    if (!DLPortIO->ActiveHW()) {
      ReportPortError(DLPortIO->LastError);
      return;
    }
    if (portAddress != 0) {
      try {
        const uint16_t control = static_cast<uint16_t>(portAddress + 2);
        const bool claimedNow = DLPortIO->ClaimPort(control);
        // The kernel's parallel-port driver leaves pin 16 high when it hands a port over: a
        // transmitter keyed by it would be on the air from then on. Drop it once, when the
        // driver opens or the port is first claimed; a later load may come during a keyed
        // play and leaves a port it has already alone.
        if ((!wasOpen || claimedNow) && control != keyedRegister_) SwitchPtt(*DLPortIO, control, false);
        lastPortError_.clear();
      } catch (const std::exception& e) {
        // The PTT step of the next play reports a port that cannot be reached.
        ReportPortError(e.what());
      }
    }
    ReleaseIdlePorts();
  }
}

void TfrmMain::ReportPortError(const std::string& cause) {
  if (cause == lastPortError_) return;  // every play retries; say it once
  lastPortError_ = cause;
  Diagnostic("parallel port: " + cause);
}

void TfrmMain::ReleaseIdlePorts() {
  std::vector<uint16_t> keep;
  if (keyedRegister_ != 0) keep.push_back(keyedRegister_);
  if (portAddress != 0) keep.push_back(static_cast<uint16_t>(portAddress + 2));
  // With no port named and none keyed, the port last used stays claimed: given back, it
  // would go to whichever driver takes it next, pin 16 and all.
  if (keep.empty() || !DLPortIO->ActiveHW()) return;
  DLPortIO->ReleasePortsExcept(keep);
}

uint32_t TfrmMain::SendMci(const std::string& command, TNotifyWindow* callback) {
  if (mci_ == nullptr) return mci::MCIERR_INTERNAL;
  return mci_->mciSendStringA(command, nullptr, 0, callback);
}

void TfrmMain::KeyTransmitter(uint16_t controlRegister) {
  std::lock_guard<std::mutex> guard(exitUnkey.lock);
  if (exitUnkey.ended) throw EPortIOError("the program is ending");
  if (keyedRegister_ != 0 && keyedRegister_ != controlRegister) {
    SwitchPtt(*DLPortIO, keyedRegister_, false);
    keyedRegister_ = exitUnkey.keyedRegister = 0;
  }
  SwitchPtt(*DLPortIO, controlRegister, true);
  keyedRegister_ = exitUnkey.keyedRegister = controlRegister;
  LEDPtt->setActive(true);
  ReleaseIdlePorts();
}

void TfrmMain::UnkeyTransmitter() {
  if (keyedRegister_ == 0) return;
  {
    std::lock_guard<std::mutex> guard(exitUnkey.lock);
    if (!exitUnkey.ended) SwitchPtt(*DLPortIO, keyedRegister_, false);
    keyedRegister_ = exitUnkey.keyedRegister = 0;
  }
  LEDPtt->setActive(false);
  ReleaseIdlePorts();
}

void TfrmMain::PlayMessage(QObject* Sender) {
  LoadSettings();
  const auto it = std::find(msgButtons.begin(), msgButtons.end(), Sender);
  if (it == msgButtons.end()) return;
  const int i = static_cast<int>(it - msgButtons.begin());

  if (!FileExists(msgFiles[i])) {
    TimerAutoCQ->stop();
    MessageDlg(QStringLiteral("The file: ") + AnsiToText(msgFiles[i]) +
                   QStringLiteral(" dosent exists. Please check your configurations."),
               TMsgDlgType::mtError);
    frmConfig->LoadFromMain();
    ShowForm(frmConfig);
    return;
  }

  playIndex = static_cast<uint8_t>(i);
  TimerAutoCQ->stop();

  if (pttSettings.enabled && portAddress != 0) {
    try {
      KeyTransmitter(static_cast<uint16_t>(portAddress + 2));
      std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<int>(pttSettings.delay, 0, 32767)));
    } catch (const std::exception& e) {
      Diagnostic(std::string("parallel port: ") + e.what());
      MessageDlg(QStringLiteral("An error occured when trying to PTT your radio."), TMsgDlgType::mtError);
      return;
    }
  }

  // A refused play brings no notification, so nothing else would ever unkey the transmitter;
  // and a device left open under "MM" would refuse the next play's open.
  auto failPlay = [this] {
    SendMci("Close MM");
    try {
      UnkeyTransmitter();
    } catch (const std::exception&) {
    }
    MessageDlg(QStringLiteral("Could not play the specified sound. Please recheck the\r"
                              "filepath in the configurations."),
               TMsgDlgType::mtError);
  };
  try {
    SendMci("Open " + QuotedMciPath(GetShortPath(msgFiles[i])) + " Alias MM");
    if (SendMci("Play MM notify", notifyWnd) != 0) {
      failPlay();
      return;
    }
    LEDTx->setActive(true);
  } catch (const std::exception&) {
    failPlay();
  }
}

void TfrmMain::WndProc(TMessage& Message) {
  if (Message.Msg != mci::MM_MCINOTIFY) {
    Message.Result = 0;
    return;
  }
  if (closed_) return;  // the port driver is closed; nothing may touch the port now
  LEDTx->setActive(false);
  SendMci("Close MM");
  UnkeyTransmitter();
  if (playIndex == autoCQMessage && autoCQEnabled) {
    TimerAutoCQ->setInterval(autoCQInterval);
    TimerAutoCQ->start();
  }
}

void TfrmMain::RecordMessage(uint8_t index) {
  if (index != kNoMessage) {
    LEDRecord->setActive(true);
    recordIndex = index;
    // The open is refused while "msg" is open already (a second start), which records on the
    // device that is open; only a refused record means that nothing is being recorded.
    SendMci("open new type waveaudio alias msg");
    if (SendMci("record msg to 60000") != 0) {
      SendMci("close msg");
      LEDRecord->setActive(false);
      MessageDlg(QStringLiteral("Could not start the recording. Please check the sound input."), TMsgDlgType::mtError);
    }
    return;
  }
  std::string folder = GetShortPath(Application.ExeFolder);
  if (folder.empty()) folder = Application.ExeFolder;
  if (folder.back() != '/') folder += '/';
  const std::string target = folder + "sounds/msg" + std::to_string(recordIndex + 1) + ".wav";
  recordIndex = kNoMessage;
  // A missing "sounds" folder would lose the recording.
  CreateDir(folder + "sounds");
  SendMci("stop msg");
  const uint32_t saved = SendMci("save msg " + QuotedMciPath(target));
  SendMci("close msg");
  // A device that recorded nothing (Esc at once) saves nothing, and the old file stays.
  if (saved != 0 && saved != mci::MCIERR_NONAPPLICABLE_FUNCTION) {
    LEDRecord->setActive(false);  // the recording is over while the box is open
    MessageDlg(QStringLiteral("Could not save the recording to ") + AnsiToText(target) + QStringLiteral("."),
               TMsgDlgType::mtError);
  }
}

void TfrmMain::EscAction() {
  if (LEDRecord->Active()) {
    RecordMessage(kNoMessage);
    LEDRecord->setActive(false);
    return;
  }
  playIndex = kNoMessage;
  SendMci("Close MM");
  TimerAutoCQ->stop();
}

void TfrmMain::FormKeyDown(QObject* /*Sender*/, uint16_t& Key, TShiftState Shift) {
  const TShiftState mods = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (mods == Qt::ShiftModifier && Key >= VK_F1 && Key <= VK_F7) {
    if (Hook->Active())
      MessageDlg(QStringLiteral("You must deactivate the keyboard hook before you can record anything"),
                 TMsgDlgType::mtInformation);
    else
      RecordMessage(static_cast<uint8_t>(Key - VK_F1));
  }
  if (Hook->Active()) return;
  if (mods == Qt::ShiftModifier || mods == Qt::AltModifier || mods == Qt::ControlModifier) return;
  if (Key == VK_ESCAPE)
    EscAction();
  else if (Key >= VK_F1 && Key <= VK_F7)
    msgButtons[Key - VK_F1]->click();
}

void TfrmMain::HookKeyAction(QObject*, int VirtualKeyCode, uint16_t, uint8_t, bool, bool, bool, bool keyIsBeingPressed,
                             bool&) {
  if (keyIsBeingPressed) return;
  if (VirtualKeyCode == VK_ESCAPE)
    EscAction();
  else if (VirtualKeyCode >= VK_F1 && VirtualKeyCode <= VK_F7)
    msgButtons[VirtualKeyCode - VK_F1]->click();
  else if (VirtualKeyCode >= VK_F8 && VirtualKeyCode <= VK_F12)
    msgButtons[0]->click();
}

void TfrmMain::TimerAutoCQTimer() {
  // One arming starts at most one play, even while that play's settings box is open.
  TimerAutoCQ->stop();
  msgButtons[autoCQMessage]->click();
}

void TfrmMain::KeyDownFromQt(QObject* sender, QKeyEvent* event) {
  uint16_t key = VirtualKeyFromQtKey(event->key());
  if (key == 0) return;
  FormKeyDown(sender, key, event->modifiers());
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      std::find(msgButtons.begin(), msgButtons.end(), watched) != msgButtons.end()) {
    Dispatch([&] { KeyDownFromQt(watched, static_cast<QKeyEvent*>(event)); });
  }
  // After an Alt tap or a menu closed with Esc the menu bar keeps the keyboard, and takes the
  // next Esc to leave that mode; it is the window's Esc all the same. The other keys that the
  // menu bar does not use reach keyPressEvent.
  if (watched == MainMenu1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    Dispatch([&] { KeyDownFromQt(this, static_cast<QKeyEvent*>(event)); });
  }
  return false;  // the key's ordinary handling goes on
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
  // A key that a message button ignored arrives here too, and so does an Esc that the menu
  // bar ignored; they have been handled already.
  QWidget* focus = focusWidget();
  const bool handled = std::find(msgButtons.begin(), msgButtons.end(), focus) != msgButtons.end() ||
                       (focus == MainMenu1 && event->key() == Qt::Key_Escape);
  if (!handled) Dispatch([&] { KeyDownFromQt(this, event); });
  QMainWindow::keyPressEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  Dispatch([this] { FormClose(); });
  event->accept();
  QCoreApplication::quit();
}

void TfrmMain::FormClose() {
  if (closed_) return;
  Hook->DeactivateHook();
  // Unkey a transmitter that is still keyed, while the driver is open, and stop what still
  // plays or records; a running recording is discarded and its message keeps its old file.
  try {
    UnkeyTransmitter();
  } catch (const std::exception&) {
  }
  closed_ = true;
  SendMci("Close MM");
  SendMci("close msg");
  DLPortIO->ClosePortDriver();
}

void TfrmMain::N2Click() {
  const std::string path = Application.ExeFolder + "quorvel.hlp";
  if (FileExists(path))
    ShellExecuteA(path);
  else
    MessageDlg(QStringLiteral("Could not find help file"), TMsgDlgType::mtError);
}

void TfrmMain::ConfigureClick() {
  LoadSettings();
  frmConfig->LoadFromMain();
  ShowForm(frmConfig);
}

void TfrmMain::PTT1Click() {
  frmPTT->LoadFromMain();
  ShowForm(frmPTT);
}

void TfrmMain::AutoCQ1Click() {
  frmAutoCQ->LoadFromMain();
  ShowForm(frmAutoCQ);
}

void TfrmMain::Externcontrol1Click() { ShowForm(frmExtControl); }

void TfrmMain::About1Click() { ShowForm(frmAbout); }

void TfrmMain::Volume1Click() {
  const QRect outer = frameGeometry();
  frmVolume->move(outer.left() + outer.width(), outer.top());
  ShowForm(frmVolume);
}
