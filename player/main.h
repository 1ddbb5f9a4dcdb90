// The main window: seven message buttons, three LEDs, the menu, and the player state that the
// other windows share.
#pragma once

#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dlportio.h"
#include "platform/gpkeyboardhook.h"
#include "platform/notifywindow.h"
#include "platform/virtualkeys.h"
#include "ui_main.h"

class TMci;

struct PTT {
  bool enabled = false;
  int16_t delay = 0;  // milliseconds
  std::string port;   // "LPT1", "LPT2" or "None"
};

// The modifier set of a key-down: Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier.
using TShiftState = Qt::KeyboardModifiers;

constexpr uint8_t kNoMessage = 99;

class TfrmMain : public QMainWindow, public Ui::TfrmMain {
  Q_OBJECT
 public:
  TfrmMain(std::unique_ptr<TPortBackend> portBackend, TMci* mci);
  ~TfrmMain() override;

  // Components.
  QTimer* TimerAutoCQ = nullptr;
  std::unique_ptr<TDLPortIO> DLPortIO;
  TGpKeyboardHook* Hook = nullptr;

  // Event handlers.
  void WndProc(TMessage& Message);
  void FormCreate();
  void About1Click();
  void ConfigureClick();
  void FormKeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);
  void FormClose();
  void Volume1Click();
  void AutoCQ1Click();
  void TimerAutoCQTimer();
  void PTT1Click();
  void N2Click();
  void Externcontrol1Click();
  void HookKeyAction(QObject* Sender, int VirtualKeyCode, uint16_t RepeatCount, uint8_t ScanCode, bool isExtendedKey,
                     bool altIsDown, bool keyWasDownBefore, bool keyIsBeingPressed, bool& filterEvent);

  // Player state.
  uint8_t recordIndex = 0;
  uint8_t playIndex = 0;
  std::array<QPushButton*, 7> msgButtons{};
  std::array<std::string, 7> msgFiles;
  PTT pttSettings;
  bool autoCQEnabled = false;
  int32_t autoCQInterval = 0;
  uint8_t autoCQMessage = 0;
  uint16_t portAddress = 0;
  TNotifyWindow* notifyWnd = nullptr;

  void PlayMessage(QObject* Sender);
  void LoadSettings();
  void RecordMessage(uint8_t index);

  // The Esc action of both key handlers.
  void EscAction();

  // Sends one MCI command with no reply text.
  uint32_t SendMci(const std::string& command, TNotifyWindow* callback = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TMci* mci_;
  bool closed_ = false;
  // The control register whose PTT bit a play raised and no end has released yet; 0 for none.
  // Every end of that play releases this register, whatever the settings say by then.
  uint16_t keyedRegister_ = 0;
  // Raises PTT on a control register (releasing another one still keyed first) and lights the
  // PTT LED; releases the keyed register and puts the LED out. Port failures pass as exceptions.
  void KeyTransmitter(uint16_t controlRegister);
  void UnkeyTransmitter();
  // Keeps claimed only the port that holds the keyed register and the one the settings name,
  // and gives any other back.
  void ReleaseIdlePorts();
  std::string lastPortError_;  // the port failure last written to standard error
  void ReportPortError(const std::string& cause);
  void KeyDownFromQt(QObject* sender, QKeyEvent* event);
};

extern TfrmMain* frmMain;
