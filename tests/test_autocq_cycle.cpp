// The auto-CQ cycle with real sound: tone messages through the PulseAudio null sink, PTT on
// the simulated port, real intervals. Each play raises the PTT bit (control register of LPT1)
// and each end of a playback clears it, so the port's log tells when plays start and end.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>

#include "platform/mci.h"
#include "player/autocq.h"
#include "player/config.h"
#include "player/main.h"
#include "tests/support/support.h"

using namespace test;
using Access = TSimulatedPort::Access;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint16_t kControl = 888 + 2;
constexpr double kToneSeconds = 0.3;
constexpr int kInterval = 500;

class AutoCQCycle : public ::testing::Test {
 protected:
  TempFolder dir;
  TMci mci;
  std::unique_ptr<Program> program;

  void SetUp() override {
    std::filesystem::create_directory(dir.file("sounds"));
    for (int i = 1; i <= 7; ++i)
      WriteToneWav(dir.file("sounds/msg" + std::to_string(i) + ".wav"), kToneSeconds, 400.0 + 100 * i);
    WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "0"));
    program = std::make_unique<Program>(dir.path(), &mci);
  }

  void TearDown() override {
    if (frmMain) frmMain->EscAction();
    Pump(50);
  }

  // Auto CQ on for message index `message`, through the dialog.
  void Choose(bool enabled, int message, int interval) {
    frmMain->AutoCQ1->trigger();
    frmAutoCQ->ChkAutoCQ->setChecked(enabled);
    frmAutoCQ->ComboBoxMessage->setCurrentIndex(message);
    frmAutoCQ->SpinEditInterval->setValue(interval);
    frmAutoCQ->btnOK->click();
  }

  // When the PTT bit was raised (a play started) and cleared (a playback ended).
  std::vector<Clock::time_point> Edges(bool raised) const {
    std::lock_guard<std::mutex> guard(program->port->lock);
    std::vector<Clock::time_point> times;
    for (const Access& a : program->port->log)
      if (a.kind == Access::kWrite && a.address == kControl && ((a.value & 4) != 0) == raised) times.push_back(a.when);
    return times;
  }
  size_t Plays() const { return Edges(true).size(); }
  size_t Ends() const { return Edges(false).size(); }

  bool WaitPlays(size_t n, int timeoutMs = 4000) const {
    return WaitFor([&] { return Plays() >= n; }, timeoutMs);
  }
  bool WaitEnds(size_t n, int timeoutMs = 4000) const {
    return WaitFor([&] { return Ends() >= n; }, timeoutMs);
  }
  // Nothing more starts for longer than a pause and a play.
  void ExpectNoFurtherPlay(size_t plays) {
    Pump(kInterval * 2 + 400);
    EXPECT_EQ(Plays(), plays);
    EXPECT_FALSE(frmMain->TimerAutoCQ->isActive());
    EXPECT_FALSE(frmMain->LEDTx->Active());
    EXPECT_FALSE(frmMain->LEDPtt->Active());
  }
};

TEST_F(AutoCQCycle, ARepeatFollowsEachEndAfterTheInterval) {
  Choose(true, 2, kInterval);
  Pump(300);
  EXPECT_EQ(Plays(), 0u) << "OK starts nothing by itself";
  frmMain->msgButtons[2]->click();
  ASSERT_TRUE(WaitPlays(3, 6000));
  const auto starts = Edges(true);
  const auto ends = Edges(false);
  ASSERT_GE(ends.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(starts[i + 1] - ends[i]).count();
    EXPECT_GE(pause, kInterval - 5) << "pause " << i;
    EXPECT_LT(pause, kInterval + 250) << "pause " << i;
  }
  EXPECT_EQ(frmMain->playIndex, 2);
}

TEST_F(AutoCQCycle, EscInAPauseEndsIt) {
  Choose(true, 0, kInterval);
  frmMain->msgButtons[0]->click();
  ASSERT_TRUE(WaitEnds(1));
  ASSERT_TRUE(frmMain->TimerAutoCQ->isActive());
  QTest::keyClick(frmMain, Qt::Key_Escape);
  ExpectNoFurtherPlay(1);
}

TEST_F(AutoCQCycle, EscDuringARepeatedPlayEndsIt) {
  Choose(true, 0, kInterval);
  frmMain->msgButtons[0]->click();
  ASSERT_TRUE(WaitPlays(2, 3000));
  ASSERT_TRUE(frmMain->LEDTx->Active());
  QTest::keyClick(frmMain, Qt::Key_Escape);
  ASSERT_TRUE(WaitEnds(2, 1000));
  const auto stopped = Edges(false)[1] - Edges(true)[1];
  EXPECT_LT(std::chrono::duration<double>(stopped).count(), kToneSeconds) << "the playback was not cut short";
  ExpectNoFurtherPlay(2);
}

TEST_F(AutoCQCycle, AnotherMessageInAPauseEndsIt) {
  Choose(true, 1, kInterval);
  frmMain->msgButtons[1]->click();
  ASSERT_TRUE(WaitEnds(1));
  ASSERT_TRUE(frmMain->TimerAutoCQ->isActive());
  frmMain->msgButtons[4]->click();
  EXPECT_FALSE(frmMain->TimerAutoCQ->isActive());
  EXPECT_EQ(frmMain->playIndex, 4);
  ASSERT_TRUE(WaitEnds(2));
  ExpectNoFurtherPlay(2);
}

TEST_F(AutoCQCycle, SwitchedOffInAPauseGivesOneMorePlayThenNone) {
  Choose(true, 3, kInterval);
  frmMain->msgButtons[3]->click();
  ASSERT_TRUE(WaitEnds(1));
  ASSERT_TRUE(frmMain->TimerAutoCQ->isActive());
  Choose(false, 3, kInterval);
  EXPECT_TRUE(frmMain->TimerAutoCQ->isActive()) << "OK leaves a running pause alone";
  ASSERT_TRUE(WaitPlays(2));
  ASSERT_TRUE(WaitEnds(2));
  ExpectNoFurtherPlay(2);
}

TEST_F(AutoCQCycle, AnotherMessageChosenInAPauseTakesOver) {
  Choose(true, 0, kInterval);
  frmMain->msgButtons[0]->click();
  ASSERT_TRUE(WaitEnds(1));
  Choose(true, 5, kInterval);
  ASSERT_TRUE(WaitPlays(2));
  EXPECT_EQ(frmMain->playIndex, 5);
  ASSERT_TRUE(WaitPlays(3, 3000)) << "the cycle goes on with the new message";
  EXPECT_EQ(frmMain->playIndex, 5);
}

TEST_F(AutoCQCycle, ANewIntervalCountsFromTheNextPause) {
  Choose(true, 0, kInterval);
  frmMain->msgButtons[0]->click();
  ASSERT_TRUE(WaitEnds(1));
  Choose(true, 0, 1500);
  ASSERT_TRUE(WaitPlays(3, 6000));
  const auto starts = Edges(true);
  const auto ends = Edges(false);
  const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  EXPECT_LT(ms(starts[1] - ends[0]), kInterval + 250) << "the running pause keeps its length";
  EXPECT_GE(ms(starts[2] - ends[1]), 1500 - 5);
  EXPECT_LT(ms(starts[2] - ends[1]), 1500 + 250);
}

// A tick's play held up by the settings reload's failure box starts no second play while the
// box is open; closed, the play goes on and so does the cycle.
TEST_F(AutoCQCycle, AFailureBoxOfTheReloadHoldsTheTickBack) {
  Choose(true, 1, kInterval);
  BoxWatcher boxes;
  boxes.hold(true);
  frmMain->msgButtons[1]->click();
  ASSERT_TRUE(WaitEnds(1));
  const std::string settings = ReadFile(dir.file("settings.ini"));
  std::filesystem::remove(dir.file("settings.ini"));
  // The box opens at the tick and runs its own loop, so it is looked at and closed from a
  // timer: three intervals after it opened.
  QStringList seenWhileOpen;
  size_t playsWhileOpen = 0;
  QTimer::singleShot(kInterval * 4, [&] {
    seenWhileOpen = boxes.texts();
    playsWhileOpen = Plays();
    WriteFile(dir.file("settings.ini"), settings);
    boxes.hold(false);
  });
  ASSERT_TRUE(WaitPlays(2, 6000));
  EXPECT_EQ(seenWhileOpen, QStringList{"Could not load the configuration file"});
  EXPECT_EQ(playsWhileOpen, 1u);
  ASSERT_TRUE(WaitPlays(3, 3000)) << "the cycle goes on";
  EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(AutoCQCycle, ARemovedSoundFileEndsItWithTheBoxAndTheSetUpDialog) {
  Choose(true, 2, kInterval);
  BoxWatcher boxes;
  frmMain->msgButtons[2]->click();
  ASSERT_TRUE(WaitEnds(1));
  const std::string file = dir.file("sounds/msg3.wav");
  std::filesystem::remove(file);
  ASSERT_TRUE(WaitFor([&] { return !boxes.boxes().empty(); }, 3000));
  ASSERT_TRUE(WaitFor([] { return frmConfig->isVisible(); }, 1000));
  EXPECT_EQ(boxes.texts(), QStringList{QString::fromStdString("The file: " + file +
                                                              " dosent exists. Please check your configurations.")});
  EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
  ExpectNoFurtherPlay(1);
  frmConfig->hide();
}

}  // namespace
