// The main window's key handlers on the offscreen platform. Message files are missing, so a
// play shows the "The file: ..." box of its message; plays are also counted by button clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include "player/main.h"
#include "tests/support/support.h"
#include "vcl/application.h"

using namespace test;

namespace {

enum class Outcome { kNothing, kPlay, kRecord, kEsc };

struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  Outcome outcome;
  int message;  // index played or recorded
};

class KeysFixture {
 public:
  KeysFixture() {
    WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path()));
    program = std::make_unique<Program>(dir.path(), &mci);
    for (int i = 0; i < 7; ++i)
      QObject::connect(frmMain->msgButtons[i], &QPushButton::clicked, [this, i] { ++clicks[i]; });
    frmMain->TimerAutoCQ->start();
  }
  QString FileBox(int index) const {
    return "The file: " + QString::fromStdString(dir.path()) + QString("sounds/msg%1.wav").arg(index + 1) +
           " dosent exists. Please check your configurations.";
  }
  int total() const {
    int n = 0;
    for (int c : clicks) n += c;
    return n;
  }
  // What the case's outcome leaves behind, and nothing else.
  void Expect(Outcome outcome, int message) {
    SCOPED_TRACE(::testing::Message() << "outcome " << static_cast<int>(outcome) << " message " << message);
    const bool recording = outcome == Outcome::kRecord;
    EXPECT_EQ(frmMain->LEDRecord->Active(), recording);
    EXPECT_EQ(frmMain->recordIndex, recording ? message : 0);
    if (recording) {
      EXPECT_EQ(mci.commands, (std::vector<std::string>{"open new type waveaudio alias msg", "record msg to 60000"}));
    }
    EXPECT_EQ(total(), outcome == Outcome::kPlay ? 1 : 0);
    if (outcome == Outcome::kPlay) {
      EXPECT_EQ(clicks[message], 1);
    }
    EXPECT_EQ(boxes.texts(), outcome == Outcome::kPlay ? QStringList{FileBox(message)} : QStringList{});
    EXPECT_EQ(frmMain->playIndex, outcome == Outcome::kEsc ? 99 : 0);
    // Esc and a play stop the auto-CQ timer; nothing else touches it.
    EXPECT_EQ(frmMain->TimerAutoCQ->isActive(), outcome == Outcome::kNothing || recording);
  }

  TempFolder dir;
  AcceptingMci mci;
  BoxWatcher boxes;
  std::unique_ptr<Program> program;
  int clicks[7] = {};
};

enum class Focus { kWindow, kButton };

class FormKeyDownCase : public ::testing::TestWithParam<std::tuple<KeyCase, Focus>> {};

// Each key reaches FormKeyDown once, whether the window or a message button has the focus.
TEST_P(FormKeyDownCase, HookOff) {
  const auto& [c, focus] = GetParam();
  KeysFixture f;
  frmMain->show();
  frmMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
  if (focus == Focus::kButton)
    frmMain->msgButtons[3]->setFocus();
  else
    frmMain->setFocus();
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, c.key, c.modifiers);
  Pump(20);
  f.Expect(c.outcome, c.message);
  frmMain->hide();
}

using O = Outcome;
constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kAlt = Qt::AltModifier;

INSTANTIATE_TEST_SUITE_P(
    Keys, FormKeyDownCase,
    ::testing::Combine(::testing::Values(KeyCase{"F1Plays", Qt::Key_F1, kNone, O::kPlay, 0},
                                         KeyCase{"F7Plays", Qt::Key_F7, kNone, O::kPlay, 6},
                                         KeyCase{"CtrlShiftF2Plays", Qt::Key_F2, kCtrl | kShift, O::kPlay, 1},
                                         KeyCase{"CtrlAltShiftF3Plays", Qt::Key_F3, kCtrl | kAlt | kShift, O::kPlay, 2},
                                         KeyCase{"ShiftF2Records", Qt::Key_F2, kShift, O::kRecord, 1},
                                         KeyCase{"ShiftF7Records", Qt::Key_F7, kShift, O::kRecord, 6},
                                         KeyCase{"CtrlF2Nothing", Qt::Key_F2, kCtrl, O::kNothing, 0},
                                         KeyCase{"AltF2Nothing", Qt::Key_F2, kAlt, O::kNothing, 0},
                                         KeyCase{"F8Nothing", Qt::Key_F8, kNone, O::kNothing, 0},
                                         KeyCase{"F9Nothing", Qt::Key_F9, kNone, O::kNothing, 0},
                                         KeyCase{"F10Nothing", Qt::Key_F10, kNone, O::kNothing, 0},
                                         KeyCase{"F11Nothing", Qt::Key_F11, kNone, O::kNothing, 0},
                                         KeyCase{"F12Nothing", Qt::Key_F12, kNone, O::kNothing, 0},
                                         KeyCase{"LetterNothing", Qt::Key_A, kNone, O::kNothing, 0},
                                         KeyCase{"EscStops", Qt::Key_Escape, kNone, O::kEsc, 0},
                                         KeyCase{"CtrlShiftEscStops", Qt::Key_Escape, kCtrl | kShift, O::kEsc, 0},
                                         KeyCase{"ShiftEscNothing", Qt::Key_Escape, kShift, O::kNothing, 0},
                                         KeyCase{"CtrlEscNothing", Qt::Key_Escape, kCtrl, O::kNothing, 0},
                                         KeyCase{"AltEscNothing", Qt::Key_Escape, kAlt, O::kNothing, 0}),
                       ::testing::Values(Focus::kWindow, Focus::kButton)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Focus::kWindow ? "_Window" : "_Button");
    });

TEST(FormKeyDown, HeldKeyPlaysAtEveryRepeat) {
  KeysFixture f;
  frmMain->show();
  frmMain->setFocus();
  for (bool repeat : {false, true, true}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(frmMain, &press);
  }
  EXPECT_EQ(f.clicks[0], 3);
  EXPECT_EQ(f.boxes.texts().size(), 3);
  frmMain->hide();
}

TEST(FormKeyDown, EscWhileRecordingStopsOnlyTheRecording) {
  KeysFixture f;
  frmMain->show();
  frmMain->setFocus();
  QTest::keyClick(frmMain, Qt::Key_F3, Qt::ShiftModifier);
  ASSERT_TRUE(frmMain->LEDRecord->Active());
  ASSERT_EQ(frmMain->recordIndex, 2);
  frmMain->playIndex = 4;  // a playback runs
  QTest::keyClick(frmMain, Qt::Key_Escape);
  EXPECT_FALSE(frmMain->LEDRecord->Active());
  EXPECT_EQ(frmMain->recordIndex, 99);
  EXPECT_EQ(frmMain->playIndex, 4);
  EXPECT_TRUE(frmMain->TimerAutoCQ->isActive());
  QTest::keyClick(frmMain, Qt::Key_Escape);  // the second Esc stops the playback
  EXPECT_EQ(frmMain->playIndex, 99);
  EXPECT_FALSE(frmMain->TimerAutoCQ->isActive());
  frmMain->hide();
}

// Keys typed into the window as the window system delivers them: to whatever has the focus,
// the menu bar included.
enum class MenuUse { kNone, kAltTap, kMenuClosedWithEsc };
struct MenuBarCase {
  const char* name;
  MenuUse use;
};
QUORVEL_PRINT_AS_NAME(MenuBarCase)

class EscAfterTheMenuBar : public ::testing::TestWithParam<MenuBarCase> {};

TEST_P(EscAfterTheMenuBar, IsTheEscActionAtOnce) {
  KeysFixture f;
  frmMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
  QWindow* window = frmMain->windowHandle();
  if (GetParam().use == MenuUse::kAltTap) {
    QTest::keyClick(window, Qt::Key_Alt, Qt::AltModifier);
  } else if (GetParam().use == MenuUse::kMenuClosedWithEsc) {
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      frmMain->MainMenu1->actionGeometry(frmMain->Setup1->menuAction()).center());
    ASSERT_TRUE(WaitFor([] { return frmMain->Setup1->isVisible(); }));
    QTest::keyClick(frmMain->Setup1->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([] { return !frmMain->Setup1->isVisible(); }));
  }
  QTest::keyClick(window, Qt::Key_Escape);
  f.Expect(Outcome::kEsc, 0);
  frmMain->hide();
}

INSTANTIATE_TEST_SUITE_P(Uses, EscAfterTheMenuBar,
                         ::testing::Values(MenuBarCase{"Unused", MenuUse::kNone},
                                           MenuBarCase{"AltTap", MenuUse::kAltTap},
                                           MenuBarCase{"MenuClosedWithEsc", MenuUse::kMenuClosedWithEsc}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hook's handler, called as the hook calls it.
struct HookCase {
  const char* name;
  int vk;
  bool pressed;
  bool altIsDown;
  Outcome outcome;
  int message;
};

class HookKeyActionCase : public ::testing::TestWithParam<HookCase> {};

TEST_P(HookKeyActionCase, ActsOnRelease) {
  const HookCase& c = GetParam();
  KeysFixture f;
  bool filter = false;
  frmMain->HookKeyAction(frmMain->Hook, c.vk, 1, 0, false, c.altIsDown, !c.pressed, c.pressed, filter);
  EXPECT_FALSE(filter);
  f.Expect(c.outcome, c.message);
}

INSTANTIATE_TEST_SUITE_P(Keys, HookKeyActionCase,
                         ::testing::Values(HookCase{"F1Release", 112, false, false, O::kPlay, 0},
                                           HookCase{"F3Release", 114, false, false, O::kPlay, 2},
                                           HookCase{"F3Press", 114, true, false, O::kNothing, 0},
                                           HookCase{"F4ReleaseWithAlt", 115, false, true, O::kPlay, 3},
                                           HookCase{"F7Release", 118, false, false, O::kPlay, 6},
                                           HookCase{"F8Release", 119, false, false, O::kPlay, 0},
                                           HookCase{"F10Release", 121, false, false, O::kPlay, 0},
                                           HookCase{"F12Release", 123, false, false, O::kPlay, 0},
                                           HookCase{"F12Press", 123, true, false, O::kNothing, 0},
                                           HookCase{"F13Release", 124, false, false, O::kNothing, 0},
                                           HookCase{"LetterRelease", 'A', false, false, O::kNothing, 0},
                                           HookCase{"EscRelease", 27, false, false, O::kEsc, 0},
                                           HookCase{"EscPress", 27, true, false, O::kNothing, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HookKeyAction, EscReleaseStopsARecordingFirst) {
  KeysFixture f;
  frmMain->RecordMessage(5);
  frmMain->playIndex = 2;
  bool filter = false;
  frmMain->HookKeyAction(frmMain->Hook, 27, 1, 1, false, false, true, false, filter);
  EXPECT_FALSE(frmMain->LEDRecord->Active());
  EXPECT_EQ(frmMain->recordIndex, 99);
  EXPECT_EQ(frmMain->playIndex, 2);
  frmMain->HookKeyAction(frmMain->Hook, 27, 1, 1, false, false, true, false, filter);
  EXPECT_EQ(frmMain->playIndex, 99);
}

}  // namespace
