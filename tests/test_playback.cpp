// A message on the air: PTT keying on the simulated port, the sound through the real
// PulseAudio null sink, and the end-of-play notification that unkeys.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <filesystem>

#include "platform/mci.h"
#include "player/config.h"
#include "player/main.h"
#include "tests/support/monitor.h"
#include "tests/support/support.h"

using namespace test;
using Access = TSimulatedPort::Access;

namespace {

struct PortEvent {
  Access::Kind kind;
  uint16_t address;
  uint8_t value;
  bool operator==(const PortEvent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PortEvent& e) {
  const char* kinds[] = {"open", "close", "read", "write", "claim", "release"};
  return os << kinds[e.kind] << "(" << e.address << "," << int(e.value) << ")";
}

class Playback : public ::testing::Test {
 protected:
  TempFolder dir;
  TMci mci;
  std::unique_ptr<Program> program;

  // Seven tone messages of the given length, PTT as given.
  void Start(const std::string& port, int delayMs, double seconds = 0.4) {
    std::filesystem::create_directory(dir.file("sounds"));
    for (int i = 1; i <= 7; ++i)
      WriteToneWav(dir.file("sounds/msg" + std::to_string(i) + ".wav"), seconds, 500.0 + 100 * i);
    WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), port, std::to_string(delayMs)));
    program = std::make_unique<Program>(dir.path(), &mci);
  }

  void SetRegister(uint16_t address, uint8_t value) {
    std::lock_guard<std::mutex> guard(program->port->lock);
    program->port->bytes[address] = value;
  }

  // Reads and writes so far, then forgotten.
  std::vector<PortEvent> TakeAccesses() {
    std::lock_guard<std::mutex> guard(program->port->lock);
    std::vector<PortEvent> events;
    for (const Access& a : program->port->log)
      if (a.kind == Access::kRead || a.kind == Access::kWrite) events.push_back({a.kind, a.address, a.value});
    program->port->log.clear();
    return events;
  }

  static bool Ended() { return !frmMain->LEDTx->Active(); }
};

TEST_F(Playback, KeysPlaysAndUnkeysPuttingBackTheOtherBits) {
  Start("LPT1", 100);
  SetRegister(890, 11);
  TakeAccesses();
  TMonitorRecorder monitor;
  QElapsedTimer clock;
  clock.start();
  frmMain->msgButtons[2]->click();
  EXPECT_GE(clock.elapsed(), 100);  // the PTT delay
  EXPECT_TRUE(frmMain->LEDPtt->Active());
  EXPECT_TRUE(frmMain->LEDTx->Active());
  EXPECT_EQ(frmMain->playIndex, 2);
  EXPECT_EQ(TakeAccesses(),
            (std::vector<PortEvent>{{Access::kRead, 890, 11}, {Access::kRead, 890, 11}, {Access::kWrite, 890, 15}}));
  ASSERT_TRUE(WaitFor(Ended, 5000));
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  EXPECT_EQ(TakeAccesses(),
            (std::vector<PortEvent>{{Access::kRead, 890, 15}, {Access::kRead, 890, 15}, {Access::kWrite, 890, 11}}));
  Pump(150);
  EXPECT_GT(monitor.LoudSeconds(), 0.36) << "the tone was cut short";
  EXPECT_FALSE(frmMain->TimerAutoCQ->isActive());
}

TEST_F(Playback, BitAlreadySetIsNotWrittenAndTheDelayIsWaitedAgain) {
  Start("LPT2", 150);
  SetRegister(634, 4 | 1);
  TakeAccesses();
  QElapsedTimer clock;
  clock.start();
  frmMain->msgButtons[0]->click();
  EXPECT_GE(clock.elapsed(), 150);
  EXPECT_TRUE(frmMain->LEDPtt->Active());
  EXPECT_EQ(TakeAccesses(), (std::vector<PortEvent>{{Access::kRead, 634, 5}}));
  ASSERT_TRUE(WaitFor(Ended, 5000));
  EXPECT_EQ(TakeAccesses(),
            (std::vector<PortEvent>{{Access::kRead, 634, 5}, {Access::kRead, 634, 5}, {Access::kWrite, 634, 1}}));
}

struct UnkeyedCase {
  const char* name;
  const char* port;
};
QUORVEL_PRINT_AS_NAME(UnkeyedCase)

class PlaybackUnkeyed : public Playback, public ::testing::WithParamInterface<UnkeyedCase> {};

TEST_P(PlaybackUnkeyed, NoPortAccessNoLedNoWait) {
  Start(GetParam().port, 2000);
  TakeAccesses();
  QElapsedTimer clock;
  clock.start();
  frmMain->msgButtons[1]->click();
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_TRUE(frmMain->LEDTx->Active());
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  ASSERT_TRUE(WaitFor(Ended, 5000));
  EXPECT_TRUE(TakeAccesses().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackUnkeyed,
                         ::testing::Values(UnkeyedCase{"PttOff", "None"}, UnkeyedCase{"NoAddress", "lpt1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Playback, DriverNotOpenShowsThePttBoxAndPlaysNothing) {
  std::filesystem::create_directory(dir.file("sounds"));
  WriteToneWav(dir.file("sounds/msg3.wav"), 0.3);
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "0"));
  {
    BoxWatcher boxes;
    // The driver opened at start-up is closed again and refuses to reopen.
    program = std::make_unique<Program>(dir.path(), &mci);
    {
      std::lock_guard<std::mutex> guard(program->port->lock);
      program->port->failOpen = true;
    }
    frmMain->DLPortIO->ClosePortDriver();
    frmMain->msgButtons[2]->click();
    EXPECT_EQ(boxes.texts(), QStringList{"An error occured when trying to PTT your radio."});
    EXPECT_FALSE(frmMain->LEDTx->Active());
    EXPECT_FALSE(frmMain->LEDPtt->Active());
    EXPECT_EQ(frmMain->playIndex, 2) << "the play that failed at its PTT step keeps its index";
    Pump(300);
    EXPECT_FALSE(frmMain->LEDTx->Active());
  }
}

struct MissingCase {
  const char* name;
  const char* stored;  // the filepath0 value
  const char* shown;   // as the box shows it, UTF-8
};
QUORVEL_PRINT_AS_NAME(MissingCase)

class PlaybackMissing : public Playback, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(PlaybackMissing, BoxShowsThePathAsStoredAndOpensTheSetup) {
  WriteFile(dir.file("settings.ini"), std::string("filepath0=") + GetParam().stored + "\r\nPTTPort=LPT1\r\n");
  program = std::make_unique<Program>(dir.path(), &mci);
  frmMain->playIndex = 5;
  frmMain->TimerAutoCQ->start(10000);
  TakeAccesses();
  BoxWatcher boxes;
  frmMain->msgButtons[0]->click();
  EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("The file: %1 dosent exists. Please check your configurations.")
                                           .arg(QString::fromUtf8(GetParam().shown))});
  EXPECT_TRUE(frmConfig->isVisible());
  EXPECT_EQ(frmMain->playIndex, 5);
  EXPECT_FALSE(frmMain->TimerAutoCQ->isActive());
  EXPECT_TRUE(TakeAccesses().empty());
  EXPECT_FALSE(frmMain->LEDTx->Active());
  frmConfig->hide();
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackMissing,
                         ::testing::Values(MissingCase{"Missing", "/no/such/file.wav", "/no/such/file.wav"},
                                           MissingCase{"Empty", "", ""}, MissingCase{"Folder", "/tmp", "/tmp"},
                                           MissingCase{"Utf8", "/no/caf\xC3\xA9.wav", "/no/caf\u00E9.wav"},
                                           MissingCase{"Latin1", "/no/caf\xE9.wav", "/no/caf\u00E9.wav"},
                                           MissingCase{"Windows1252",
                                                       "/no/\x93"
                                                       "cq\x94.wav",
                                                       "/no/\u201Ccq\u201D.wav"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings file from a Windows program, in 8-bit text: Setup > Messages > Save writes every
// value nobody changed back byte for byte, a typed caption as UTF-8, and the message whose path
// holds a Latin-1 byte still plays.
TEST_F(Playback, EightBitValuesSurviveSetupMessagesSaveAndStillPlay) {
  Start("None", 0);
  const std::string latin1Path = dir.path() + "sounds/caf\xE9.wav";
  std::filesystem::copy_file(dir.file("sounds/msg3.wav"), latin1Path);
  auto replace = [](std::string& text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
  };
  std::string before = DefaultSettings(dir.path());
  replace(before, "filepath2=" + dir.path() + "sounds/msg3.wav", "filepath2=" + latin1Path);
  replace(before, "btnText2=Msg 3", "btnText2=Caf\xE9");
  replace(before, "btnText4=Msg 5",
          "btnText4=\x80 5 \x93"
          "DX\x94");
  replace(before, "btnText5=Msg 6", "btnText5=Caf\xC3\xA9");
  WriteFile(dir.file("settings.ini"), before);
  frmMain->LoadSettings();
  EXPECT_EQ(frmMain->msgButtons[2]->text(), QStringLiteral("Caf\u00E9"));
  EXPECT_EQ(frmMain->msgButtons[4]->text(), QStringLiteral("\u20AC 5 \u201CDX\u201D"));
  EXPECT_EQ(frmMain->msgButtons[5]->text(), QStringLiteral("Caf\u00E9"));

  frmMain->Configure->trigger();
  ASSERT_TRUE(frmConfig->isVisible());
  EXPECT_EQ(frmConfig->textButtons[2]->text(), QStringLiteral("Caf\u00E9"));
  EXPECT_EQ(frmConfig->pathEdits[2]->text(), QString::fromUtf8((dir.path() + "sounds/caf\u00E9.wav").c_str()));
  EXPECT_FALSE(frmConfig->defaultChecks[2]->isChecked());
  frmConfig->textButtons[6]->setText(QStringLiteral("\u00D1and\u00FA"));  // typed by the operator
  BoxWatcher boxes;
  frmConfig->btnSave->click();
  EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
  std::string expected = before;
  replace(expected, "btnText6=Msg 7",
          "btnText6=\xC3\x91"
          "and\xC3\xBA");
  EXPECT_EQ(ReadFile(dir.file("settings.ini")), expected);
  EXPECT_EQ(frmMain->msgFiles[2], latin1Path);
  EXPECT_EQ(frmMain->msgButtons[2]->text(), QStringLiteral("Caf\u00E9"));

  frmMain->msgButtons[2]->click();
  EXPECT_TRUE(frmMain->LEDTx->Active());
  EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
  EXPECT_FALSE(frmConfig->isVisible());
  EXPECT_TRUE(WaitFor(Ended, 5000));
}

TEST_F(Playback, ClickWhilePlayingSupersedesAndStopsTheSound) {
  Start("LPT1", 0, 3.0);
  SetRegister(890, 0);
  TMonitorRecorder monitor;
  frmMain->msgButtons[0]->click();
  Pump(300);
  TakeAccesses();
  QElapsedTimer clock;
  clock.start();
  frmMain->msgButtons[4]->click();
  // The bit is found set and not written; the notification of the superseded play closes
  // the device, which stops the sound, and unkeys.
  ASSERT_TRUE(WaitFor(Ended, 2000));
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_EQ(frmMain->playIndex, 4);
  Pump(300);
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  const std::vector<PortEvent> events = TakeAccesses();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), (PortEvent{Access::kRead, 890, 4}));
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const PortEvent& e) { return e.kind == Access::kWrite; }),
            1);
  EXPECT_EQ(program->port->bytes[890], 0);
  // The sink heard the first message until the click and nothing after: neither the rest of
  // its three seconds nor the second message.
  Pump(1000);
  const double loud = monitor.LoudSeconds();
  EXPECT_GT(loud, 0.2);
  EXPECT_LT(loud, 1.2) << "the sound went on after the click";
}

TEST_F(Playback, EscDuringPlayClosesAndTheNotificationUnkeys) {
  Start("LPT1", 0, 3.0);
  frmMain->autoCQEnabled = true;
  frmMain->autoCQMessage = 0;
  frmMain->msgButtons[0]->click();
  Pump(300);
  QElapsedTimer clock;
  clock.start();
  uint16_t esc = VK_ESCAPE;
  frmMain->FormKeyDown(frmMain, esc, Qt::NoModifier);
  ASSERT_TRUE(WaitFor(Ended, 2000));
  EXPECT_LT(clock.elapsed(), 500);
  EXPECT_EQ(frmMain->playIndex, kNoMessage);
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  EXPECT_EQ(program->port->bytes[890], 0);
  EXPECT_FALSE(frmMain->TimerAutoCQ->isActive());
}

TEST_F(Playback, RefusedSoundUnkeysAtOnceWithTheBox) {
  Start("LPT1", 0);
  WriteFile(dir.file("sounds/msg2.wav"), "this is no sound at all");
  SetRegister(890, 11);
  BoxWatcher boxes;
  frmMain->msgButtons[1]->click();
  EXPECT_EQ(boxes.texts(),
            QStringList{"Could not play the specified sound. Please recheck the\rfilepath in the configurations."});
  EXPECT_FALSE(frmMain->LEDTx->Active());
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  EXPECT_EQ(program->port->bytes[890], 11);
}

// The settings change while a keyed message plays; the release goes to the register that was
// raised, whatever the settings say by then.
struct ChangedCase {
  const char* name;
  const char* newPort;  // PTTPort written while the message plays
  enum End { kClick, kSetupThenEsc, kSetupThenClose } end;
};
QUORVEL_PRINT_AS_NAME(ChangedCase)

class PlaybackSettingsChanged : public Playback, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(PlaybackSettingsChanged, ReleasesTheRegisterThatWasRaised) {
  Start("LPT1", 0, 5.0);
  SetRegister(890, 8);
  SetRegister(634, 8);
  frmMain->msgButtons[0]->click();
  Pump(200);
  ASSERT_EQ(program->port->bytes[890], 12);
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), GetParam().newPort, "0"));
  TakeAccesses();
  switch (GetParam().end) {
    case ChangedCase::kClick:
      frmMain->msgButtons[3]->click();  // supersedes the play
      break;
    case ChangedCase::kSetupThenEsc: {
      frmMain->ConfigureClick();
      frmConfig->hide();
      uint16_t esc = VK_ESCAPE;
      frmMain->FormKeyDown(frmMain, esc, Qt::NoModifier);
      break;
    }
    case ChangedCase::kSetupThenClose:
      frmMain->ConfigureClick();
      frmConfig->hide();
      frmMain->FormClose();
      break;
  }
  // After the close no notification is handled, so the TX LED may stay as it was.
  const bool closed = GetParam().end == ChangedCase::kSetupThenClose;
  ASSERT_TRUE(WaitFor([closed] { return (closed || !frmMain->LEDTx->Active()) && !frmMain->LEDPtt->Active(); }, 3000));
  Pump(200);
  EXPECT_EQ(program->port->bytes[890], 8) << "LPT1 left keyed";
  EXPECT_EQ(program->port->bytes[634], 8) << "LPT2 left keyed";
  // A play keyed on the other port releases the first register before it raises its own.
  const std::vector<PortEvent> events = TakeAccesses();
  std::vector<PortEvent> writes;
  std::copy_if(events.begin(), events.end(), std::back_inserter(writes),
               [](const PortEvent& e) { return e.kind == Access::kWrite; });
  if (std::string(GetParam().newPort) == "LPT2" && GetParam().end == ChangedCase::kClick) {
    EXPECT_EQ(writes,
              (std::vector<PortEvent>{{Access::kWrite, 890, 8}, {Access::kWrite, 634, 12}, {Access::kWrite, 634, 8}}));
  } else {
    EXPECT_EQ(writes, (std::vector<PortEvent>{{Access::kWrite, 890, 8}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackSettingsChanged,
                         ::testing::Values(ChangedCase{"OffThenAClick", "None", ChangedCase::kClick},
                                           ChangedCase{"OffThenSetupAndEsc", "None", ChangedCase::kSetupThenEsc},
                                           ChangedCase{"OffThenSetupAndClose", "None", ChangedCase::kSetupThenClose},
                                           ChangedCase{"Lpt2ThenAClick", "LPT2", ChangedCase::kClick},
                                           ChangedCase{"Lpt2ThenSetupAndEsc", "LPT2", ChangedCase::kSetupThenEsc},
                                           ChangedCase{"Lpt2ThenSetupAndClose", "LPT2", ChangedCase::kSetupThenClose}),
                         [](const auto& info) { return std::string(info.param.name); });

// The kernel's parallel-port driver leaves the control register at 0x0C, pin 16 high: the
// first opening of the port driver drops PTT, touching no other bit; later loads leave it.
TEST_F(Playback, OpeningThePortDriverDropsPttOnce) {
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "0"));
  program = std::make_unique<Program>(dir.path(), &mci, [](TSimulatedPort::Space& s) { s.bytes[890] = 0x0C; });
  EXPECT_EQ(program->port->bytes[890], 0x08);
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  SetRegister(890, 0x0C);
  TakeAccesses();
  frmMain->ConfigureClick();
  frmConfig->hide();
  EXPECT_TRUE(TakeAccesses().empty()) << "a load that finds the driver open touched the port";
  EXPECT_EQ(program->port->bytes[890], 0x0C);
}

// Only the port the settings name is claimed, so that a printer on the other one works; after
// a switch the first is given back once no raised PTT is left on it.
struct ClaimCase {
  const char* name;
  const char* port;
  uint16_t base;
};
QUORVEL_PRINT_AS_NAME(ClaimCase)

class PlaybackClaim : public Playback, public ::testing::WithParamInterface<ClaimCase> {
 protected:
  std::vector<uint16_t> Claimed() {
    std::lock_guard<std::mutex> guard(program->port->lock);
    return program->port->claimed;
  }
};

TEST_P(PlaybackClaim, OnlyTheChosenPortIsClaimed) {
  Start(GetParam().port, 0, 0.3);
  EXPECT_EQ(Claimed(), std::vector<uint16_t>{GetParam().base});
  frmMain->msgButtons[0]->click();
  ASSERT_TRUE(WaitFor(Ended, 3000));
  EXPECT_EQ(Claimed(), std::vector<uint16_t>{GetParam().base});
}

INSTANTIATE_TEST_SUITE_P(Ports, PlaybackClaim,
                         ::testing::Values(ClaimCase{"Lpt1", "LPT1", 0x378}, ClaimCase{"Lpt2", "LPT2", 0x278}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Playback, ASwitchedPortIsGivenBackOnceItsPttIsReleased) {
  Start("LPT1", 0, 5.0);
  frmMain->msgButtons[0]->click();
  Pump(200);
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT2", "0"));
  SetRegister(634, 0x0C);  // as the kernel's driver leaves a port it has just handed over
  frmMain->ConfigureClick();
  frmConfig->hide();
  {
    std::lock_guard<std::mutex> guard(program->port->lock);
    EXPECT_EQ(program->port->claimed, (std::vector<uint16_t>{0x378, 0x278})) << "LPT1 still holds the raised PTT";
  }
  // The port claimed now has its PTT dropped at once; the one keyed stays keyed.
  EXPECT_EQ(program->port->bytes[634], 0x08) << "LPT2 was left high from its claim";
  EXPECT_EQ(program->port->bytes[890], 4);
  uint16_t esc = VK_ESCAPE;
  frmMain->FormKeyDown(frmMain, esc, Qt::NoModifier);
  ASSERT_TRUE(WaitFor(
      [this] {
        std::lock_guard<std::mutex> guard(program->port->lock);
        return program->port->claimed == std::vector<uint16_t>{0x278};
      },
      3000));
  EXPECT_EQ(program->port->bytes[890], 0);
  // An idle switch gives the first port back at once.
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "0"));
  frmMain->ConfigureClick();
  frmConfig->hide();
  std::lock_guard<std::mutex> guard(program->port->lock);
  EXPECT_EQ(program->port->claimed, std::vector<uint16_t>{0x378});
}

// A port that cannot be opened shows no box at the load; standard error names the cause once,
// however many plays retry it, and each refused PTT step again.
TEST_F(Playback, APortFailureIsWrittenToStandardError) {
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "0"));
  std::filesystem::create_directory(dir.file("sounds"));
  WriteToneWav(dir.file("sounds/msg1.wav"), 0.2);
  StderrCapture errors;
  BoxWatcher boxes;
  program = std::make_unique<Program>(dir.path(), &mci, [](TSimulatedPort::Space& s) { s.failOpen = true; });
  frmMain->ConfigureClick();
  frmConfig->hide();
  EXPECT_EQ(errors.text(), "quorvel: parallel port: simulated port: open refused\n");
  EXPECT_TRUE(boxes.texts().isEmpty());
  frmMain->msgButtons[0]->click();
  EXPECT_EQ(boxes.texts(), QStringList{"An error occured when trying to PTT your radio."});
  EXPECT_EQ(errors.text(),
            "quorvel: parallel port: simulated port: open refused\n"
            "quorvel: parallel port: The port driver is not open\n");
}

TEST_F(Playback, ClosingTheMainWindowUnkeysBeforeTheDriverCloses) {
  Start("LPT1", 0, 3.0);
  frmMain->msgButtons[0]->click();
  Pump(200);
  ASSERT_EQ(program->port->bytes[890], 4);
  frmMain->FormClose();
  EXPECT_EQ(program->port->bytes[890], 0);
  EXPECT_FALSE(frmMain->DLPortIO->ActiveHW());
  const auto logSize = [this] {
    std::lock_guard<std::mutex> guard(program->port->lock);
    return program->port->log.size();
  };
  const size_t before = logSize();
  {
    std::lock_guard<std::mutex> guard(program->port->lock);
    ASSERT_FALSE(program->port->log.empty());
    EXPECT_EQ(program->port->log.back().kind, Access::kClose);
  }
  Pump(300);  // a late notification touches nothing
  EXPECT_EQ(logSize(), before);
}

}  // namespace
