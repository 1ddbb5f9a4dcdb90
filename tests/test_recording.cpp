// Recording through the real PulseAudio null sink: a tone played into the sink while its
// monitor is the default input ends up in sounds/msgN.wav.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <QProcess>
#include <filesystem>

#include "platform/mci.h"
#include "player/main.h"
#include "tests/support/monitor.h"
#include "tests/support/soundserver.h"
#include "tests/support/support.h"

using namespace test;

namespace {

// Plays a file into the default sink from another client, as a microphone would deliver it.
void PlayIntoSink(const std::string& path) {
  QProcess paplay;
  paplay.start("paplay", {QString::fromStdString(path)});
  ASSERT_TRUE(paplay.waitForStarted(3000));
  ASSERT_TRUE(WaitFor([&] { return paplay.state() == QProcess::NotRunning; }, 10000));
}

class Recording : public ::testing::Test {
 protected:
  TempFolder dir;
  TMci mci;
  std::unique_ptr<Program> program;

  void Start(bool soundsFolder = true) {
    if (soundsFolder) std::filesystem::create_directory(dir.file("sounds"));
    WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "0"));
    program = std::make_unique<Program>(dir.path(), &mci);
  }
  static void Key(uint16_t key, TShiftState shift) { frmMain->FormKeyDown(frmMain, key, shift); }
};

TEST_F(Recording, ShiftF3ThenEscSavesTheToneAsMessageThree) {
  Start(false);  // a missing "sounds" folder is made, not a lost recording
  WriteToneWav(dir.file("tone.wav"), 0.8, 700.0, 44100);
  Key(VK_F1 + 2, Qt::ShiftModifier);
  EXPECT_TRUE(frmMain->LEDRecord->Active());
  EXPECT_EQ(frmMain->recordIndex, 2);
  PlayIntoSink(dir.file("tone.wav"));
  Pump(200);
  Key(VK_ESCAPE, Qt::NoModifier);
  EXPECT_FALSE(frmMain->LEDRecord->Active());
  EXPECT_EQ(frmMain->recordIndex, kNoMessage);
  const WavFile wav = ReadWav(dir.file("sounds/msg3.wav"));
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.samplerate, 11025);
  EXPECT_GT(LoudSeconds(wav.samples), 0.6) << "the tone is not in the recording";
  // The recording does not change which file a message plays.
  EXPECT_EQ(frmMain->msgFiles[2], dir.path() + "sounds/msg3.wav");
}

TEST_F(Recording, ASecondStartSavesUnderTheLaterMessage) {
  Start();
  WriteToneWav(dir.file("tone.wav"), 0.4, 700.0, 44100);
  Key(VK_F1, Qt::ShiftModifier);
  Key(VK_F1 + 1, Qt::ShiftModifier);
  EXPECT_EQ(frmMain->recordIndex, 1);
  PlayIntoSink(dir.file("tone.wav"));
  Key(VK_ESCAPE, Qt::NoModifier);
  EXPECT_FALSE(std::filesystem::exists(dir.file("sounds/msg1.wav")));
  EXPECT_GT(LoudSeconds(ReadWav(dir.file("sounds/msg2.wav")).samples), 0.3);
}

TEST_F(Recording, WhileAMessagePlaysOnlyTheRecordingStops) {
  Start();
  WriteToneWav(dir.file("sounds/msg1.wav"), 3.0, 600.0);
  frmMain->msgButtons[0]->click();
  ASSERT_TRUE(frmMain->LEDTx->Active());
  ASSERT_EQ(program->port->bytes[890], 4);
  Key(VK_F1 + 4, Qt::ShiftModifier);
  Pump(500);
  Key(VK_ESCAPE, Qt::NoModifier);  // stops the recording only
  EXPECT_TRUE(std::filesystem::exists(dir.file("sounds/msg5.wav")));
  EXPECT_TRUE(frmMain->LEDTx->Active());
  EXPECT_TRUE(frmMain->LEDPtt->Active());
  EXPECT_EQ(program->port->bytes[890], 4);
  EXPECT_EQ(frmMain->playIndex, 0);
  Key(VK_ESCAPE, Qt::NoModifier);  // and a second Esc the message
  EXPECT_TRUE(WaitFor([] { return !frmMain->LEDTx->Active(); }, 2000));
  EXPECT_EQ(program->port->bytes[890], 0);
}

// A recording that cannot start, or cannot be saved, says so; the old message stays whole.
TEST_F(Recording, ARecordingThatCannotStartSaysSo) {
  TScopedEnv server("PULSE_SERVER", NoSoundServerAddress());
  Start();
  BoxWatcher boxes;
  Key(VK_F1, Qt::ShiftModifier);
  EXPECT_EQ(boxes.texts(), QStringList{"Could not start the recording. Please check the sound input."});
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, "Error");
  EXPECT_FALSE(frmMain->LEDRecord->Active());
}

struct SaveCase {
  const char* name;
  bool soundsIsAFile;  // else the target is a folder
};
QUORVEL_PRINT_AS_NAME(SaveCase)

class RecordingSave : public Recording, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(RecordingSave, ASaveThatFailsSaysSo) {
  Start(false);
  if (GetParam().soundsIsAFile) {
    WriteFile(dir.file("sounds"), "not a folder");
  } else {
    std::filesystem::create_directories(dir.file("sounds/msg1.wav"));
    WriteFile(dir.file("sounds/msg1.wav/kept"), "old");
  }
  WriteToneWav(dir.file("tone.wav"), 0.4, 700.0, 44100);
  BoxWatcher boxes;
  Key(VK_F1, Qt::ShiftModifier);
  ASSERT_TRUE(frmMain->LEDRecord->Active());
  PlayIntoSink(dir.file("tone.wav"));
  Key(VK_ESCAPE, Qt::NoModifier);
  const std::string target = std::filesystem::canonical(dir.path()).string() + "/sounds/msg1.wav";
  EXPECT_EQ(boxes.texts(), QStringList{QString::fromStdString("Could not save the recording to " + target + ".")});
  EXPECT_FALSE(frmMain->LEDRecord->Active());
  if (GetParam().soundsIsAFile)
    EXPECT_EQ(ReadFile(dir.file("sounds")), "not a folder");
  else
    EXPECT_EQ(ReadFile(dir.file("sounds/msg1.wav/kept")), "old");
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingSave,
                         ::testing::Values(SaveCase{"SoundsIsAFile", true}, SaveCase{"TargetIsAFolder", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recording, EscBeforeAnythingWasRecordedKeepsTheOldFileWithNoBox) {
  Start();
  WriteToneWav(dir.file("sounds/msg2.wav"), 0.2);
  const std::string before = ReadFile(dir.file("sounds/msg2.wav"));
  BoxWatcher boxes;
  Key(VK_F1 + 1, Qt::ShiftModifier);
  Key(VK_ESCAPE, Qt::NoModifier);
  EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
  EXPECT_FALSE(frmMain->LEDRecord->Active());
  EXPECT_EQ(ReadFile(dir.file("sounds/msg2.wav")), before);
}

TEST_F(Recording, ClosingTheProgramDiscardsARunningRecording) {
  Start();
  WriteToneWav(dir.file("sounds/msg4.wav"), 0.2);
  const std::string before = ReadFile(dir.file("sounds/msg4.wav"));
  Key(VK_F1 + 3, Qt::ShiftModifier);
  Pump(300);
  frmMain->FormClose();
  EXPECT_EQ(ReadFile(dir.file("sounds/msg4.wav")), before);
}

}  // namespace
