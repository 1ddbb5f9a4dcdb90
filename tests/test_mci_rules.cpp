// The MCI layer's rules, and the main window's play roads, over a scripted sound server: what
// a real server does only when it misbehaves (a stream that never gets ready, a server that
// dies mid-play, a drain that never comes) happens here on cue, in time that moves only when
// the test moves it. No sound server is needed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/mci.h"
#include "platform/mci_scripted.h"
#include "player/main.h"
#include "tests/support/support.h"
#include "vcl/vrleds.h"

using namespace std::chrono_literals;
using namespace test;

namespace {

constexpr auto kStep = 5ms;  // the scripted server's step

// The sound of a message: a tone of this many frames at 11025 Hz.
size_t Frames(double seconds) { return static_cast<size_t>(seconds * 11025); }

class Scripted : public ::testing::Test {
 protected:
  uint32_t Send(const std::string& command, TNotifyWindow* callback = nullptr) {
    return mci.mciSendStringA(command, nullptr, 0, callback);
  }
  std::string Open(const std::string& name) { return "open \"" + dir.file(name) + "\" alias mm"; }

  // Moves the server's time on step by step, handling what it posts, until done() holds or
  // `limit` has passed; gives the time it took, or nothing.
  std::optional<std::chrono::milliseconds> AdvanceUntil(const std::function<bool()>& done,
                                                        std::chrono::milliseconds limit) {
    for (std::chrono::milliseconds t{0}; t <= limit; t += kStep) {
      QCoreApplication::sendPostedEvents();
      if (done()) return t;
      server->Advance(kStep);
    }
    return std::nullopt;
  }
  void Advance(std::chrono::milliseconds by) {
    server->Advance(by);
    QCoreApplication::sendPostedEvents();
  }

  TempFolder dir;
  TCollector notes;
  std::shared_ptr<TScriptedServer> server = std::make_shared<TScriptedServer>();
  TMci mci{CreateScriptedSoundBackend(server)};
};

// ---- the rules ----

TEST_F(Scripted, APlaySucceedsOnceWhenItsSoundHasPlayedOut) {
  WriteToneWav(dir.file("a.wav"), 0.5);
  ASSERT_EQ(Send(Open("a.wav")), 0u);
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  const auto ended = AdvanceUntil([&] { return !notes.notes.empty(); }, 3000ms);
  ASSERT_TRUE(ended);
  EXPECT_GE(*ended, 500ms) << "notified before the last sample";
  EXPECT_LE(*ended, 510ms);
  EXPECT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_SUCCESSFUL});
  EXPECT_EQ(server->Heard().size(), Frames(0.5));
  EXPECT_EQ(server->Streams(), 0);
  EXPECT_EQ(Send("close mm"), 0u);
  Advance(3000ms);
  EXPECT_EQ(notes.notes.size(), 1u);
}

TEST_F(Scripted, ALaterPlaySupersedesAtOnceAndStartsOver) {
  WriteToneWav(dir.file("a.wav"), 0.5);
  ASSERT_EQ(Send(Open("a.wav")), 0u);
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  Advance(200ms);
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_SUPERSEDED});
  EXPECT_EQ(server->Streams(), 1) << "the superseded play's stream was left on the server";
  Advance(1000ms);
  EXPECT_EQ(notes.flags(), (std::vector<uint32_t>{mci::MCI_NOTIFY_SUPERSEDED, mci::MCI_NOTIFY_SUCCESSFUL}));
  EXPECT_EQ(server->Heard().size(), Frames(0.2) + Frames(0.5));
  EXPECT_EQ(Send("close mm"), 0u);
}

class ScriptedEnd : public Scripted, public ::testing::WithParamInterface<const char*> {};

// The play is aborted, silenced and gone from the server; its watchdog never fires.
TEST_P(ScriptedEnd, AbortsThePlay) {
  WriteToneWav(dir.file("a.wav"), 2.0);
  StderrCapture errors;
  ASSERT_EQ(Send(Open("a.wav")), 0u);
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  Advance(300ms);
  const size_t heard = server->Heard().size();
  ASSERT_EQ(Send(std::string(GetParam()) + " mm"), 0u);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_ABORTED});
  EXPECT_EQ(server->Streams(), 0);
  Advance(5000ms);
  EXPECT_EQ(server->Heard().size(), heard) << "the sound went on";
  EXPECT_EQ(notes.notes.size(), 1u);
  EXPECT_EQ(errors.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Commands, ScriptedEnd, ::testing::Values("stop", "close"),
                         [](const auto& info) { return std::string(info.param); });

// How the server fails a half-second play, and when the play's one FAILURE comes: at once when
// the server dies, two seconds after the server last moved the play on when it hangs.
struct TTrouble {
  const char* name;
  std::function<void(TScriptedServer&)> script;  // before the play
  std::optional<std::chrono::milliseconds> killAt;
  std::chrono::milliseconds failsAt;
  size_t heard;  // frames
  bool stalled;  // the stall is written to standard error
};
QUORVEL_PRINT_AS_NAME(TTrouble)

const TTrouble kTroubles[] = {
    {"StreamNeverGetsReady", [](TScriptedServer& s) { s.streamsGetReady = false; }, std::nullopt, 2000ms, 0, true},
    {"ServerDiesMidPlay", [](TScriptedServer&) {}, 300ms, 300ms, Frames(0.3), false},
    {"DrainNeverComes", [](TScriptedServer& s) { s.drainsCome = false; }, std::nullopt, 2500ms, Frames(0.5), true},
};

class ScriptedTrouble : public Scripted, public ::testing::WithParamInterface<TTrouble> {};

TEST_P(ScriptedTrouble, FailsThePlayOnce) {
  const TTrouble& t = GetParam();
  WriteToneWav(dir.file("a.wav"), 0.5);
  StderrCapture errors;
  ASSERT_EQ(Send(Open("a.wav")), 0u);
  t.script(*server);
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  if (t.killAt) {
    Advance(*t.killAt);
    server->Kill();
  }
  const auto failed = AdvanceUntil([&] { return !notes.notes.empty(); }, 5000ms);
  ASSERT_TRUE(failed) << "the play never ended";
  EXPECT_NEAR(static_cast<double>((t.killAt.value_or(0ms) + *failed).count()), static_cast<double>(t.failsAt.count()),
              10.0);
  EXPECT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_FAILURE});
  EXPECT_EQ(server->Heard().size(), t.heard);
  EXPECT_EQ(server->Streams(), 0) << "the failed play's stream was left on the server";
  Advance(5000ms);
  EXPECT_EQ(notes.notes.size(), 1u);
  EXPECT_EQ(errors.text(),
            t.stalled ? "quorvel: sound server: playback stalled: no answer from the server for 2 s\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Server, ScriptedTrouble, ::testing::ValuesIn(kTroubles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Scripted, AfterTheServerDiedCommandsFailAtOnceAndPostNothing) {
  WriteToneWav(dir.file("a.wav"), 0.5);
  ASSERT_EQ(Send(Open("a.wav")), 0u);
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  Advance(100ms);
  server->Kill();
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_FAILURE});
  EXPECT_EQ(Send("play mm notify", notes.window()), mci::MCIERR_HARDWARE);
  EXPECT_EQ(Send("open \"" + dir.file("a.wav") + "\" alias other"), mci::MCIERR_HARDWARE);
  EXPECT_EQ(Send("open new type waveaudio alias msg"), mci::MCIERR_HARDWARE);
  EXPECT_EQ(Send("close mm"), 0u);
  Advance(3000ms);
  EXPECT_EQ(notes.notes.size(), 1u);
}

// A recording keeps at most its limit, and what it captured when the server died.
TEST_F(Scripted, ARecordingKeepsItsFirstSamplesUpToItsLimit) {
  ASSERT_EQ(Send("open new type waveaudio alias msg"), 0u);
  ASSERT_EQ(Send("record msg to 100"), 0u);
  EXPECT_EQ(server->Streams(), 1);
  server->Capture(std::vector<int16_t>(1000, 1000));
  server->Capture(std::vector<int16_t>(1000, 2000));
  EXPECT_EQ(server->Streams(), 0) << "the capture went on past the limit";
  ASSERT_EQ(Send("save msg \"" + dir.file("a.wav") + "\""), 0u);
  const WavFile w = ReadWav(dir.file("a.wav"));
  ASSERT_EQ(w.frames, 100 * 11025 / 1000);
  EXPECT_EQ(w.samples[999], 1000);
  EXPECT_EQ(w.samples[1000], 2000);
  EXPECT_EQ(Send("close msg"), 0u);
}

TEST_F(Scripted, ARecordingKeepsWhatItCapturedBeforeTheServerDied) {
  ASSERT_EQ(Send("open new type waveaudio alias msg"), 0u);
  ASSERT_EQ(Send("record msg to 60000"), 0u);
  server->Capture(std::vector<int16_t>(3000, 500));
  server->Kill();
  server->Capture(std::vector<int16_t>(3000, 500));
  EXPECT_EQ(Send("stop msg"), 0u);
  ASSERT_EQ(Send("save msg \"" + dir.file("a.wav") + "\""), 0u);
  EXPECT_EQ(ReadWav(dir.file("a.wav")).frames, 3000);
  EXPECT_EQ(Send("close msg"), 0u);
}

// ---- the main window's play roads ----

class ScriptedMessage : public Scripted {
 protected:
  // Messages 1 and 2 of the given lengths, PTT on LPT1 without delay.
  void Start(double first, double second = 0.5) {
    std::filesystem::create_directory(dir.file("sounds"));
    WriteToneWav(dir.file("sounds/msg1.wav"), first);
    WriteToneWav(dir.file("sounds/msg2.wav"), second, 700.0);
    WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "0"));
    program.emplace(dir.path(), &mci);
  }
  bool Keyed() {
    std::lock_guard<std::mutex> lock(program->port->lock);
    return (program->port->bytes[890] & 4) != 0;
  }
  static bool Ended() { return !frmMain->LEDTx->Active(); }
  static QString PlayBox() {
    return QStringLiteral("Could not play the specified sound. Please recheck the\rfilepath in the configurations.");
  }

  BoxWatcher boxes;
  std::optional<Program> program;  // goes before the TMci it uses
};

TEST_F(ScriptedMessage, IsUnkeyedOnlyOnceItsLastSampleHasPlayed) {
  Start(0.5);
  frmMain->msgButtons[0]->click();
  ASSERT_TRUE(Keyed());
  const auto ended = AdvanceUntil(Ended, 3000ms);
  ASSERT_TRUE(ended);
  EXPECT_GE(*ended, 500ms) << "unkeyed before the last sample";
  EXPECT_LE(*ended, 510ms);
  EXPECT_FALSE(Keyed());
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  EXPECT_EQ(server->Heard().size(), Frames(0.5));
}

class ScriptedMessageTrouble : public ScriptedMessage, public ::testing::WithParamInterface<TTrouble> {};

// Whatever goes wrong on the server, the transmitter is released when the play fails, and not
// before; no box is shown.
TEST_P(ScriptedMessageTrouble, IsUnkeyedWhenThePlayFails) {
  const TTrouble& t = GetParam();
  Start(0.5);
  t.script(*server);
  frmMain->msgButtons[0]->click();
  ASSERT_TRUE(Keyed());
  if (t.killAt) {
    Advance(*t.killAt);
    EXPECT_TRUE(Keyed());
    server->Kill();
  }
  const auto ended = AdvanceUntil(Ended, 5000ms);
  ASSERT_TRUE(ended) << "the transmitter stays keyed";
  EXPECT_NEAR(static_cast<double>((t.killAt.value_or(0ms) + *ended).count()), static_cast<double>(t.failsAt.count()),
              10.0);
  EXPECT_FALSE(Keyed());
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Server, ScriptedMessageTrouble, ::testing::ValuesIn(kTroubles),
                         [](const auto& info) { return std::string(info.param.name); });

// A dead server refuses the next message's open; the play step then shows its box and releases
// the transmitter at once.
TEST_F(ScriptedMessage, AfterTheServerDiedTheNextMessageShowsTheBoxUnkeyed) {
  Start(2.0);
  frmMain->msgButtons[0]->click();
  Advance(300ms);
  server->Kill();
  ASSERT_TRUE(AdvanceUntil(Ended, 100ms));
  frmMain->msgButtons[1]->click();
  EXPECT_EQ(boxes.texts(), QStringList{PlayBox()});
  EXPECT_FALSE(Keyed());
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  EXPECT_FALSE(frmMain->LEDTx->Active());
}

// A play refused after its device opened closes the device, so that the next play's open is
// not refused and the right message goes on the air.
TEST_F(ScriptedMessage, ARefusedPlayClosesItsDevice) {
  Start(0.3, 0.5);
  server->refusesPlays = true;
  frmMain->msgButtons[0]->click();
  EXPECT_EQ(boxes.texts(), QStringList{PlayBox()});
  EXPECT_FALSE(Keyed());
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  server->refusesPlays = false;
  boxes.clear();
  frmMain->msgButtons[1]->click();
  ASSERT_TRUE(AdvanceUntil(Ended, 3000ms));
  EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
  EXPECT_EQ(server->Heard().size(), Frames(0.5)) << "the refused play left its device open: message 1 played";
}

}  // namespace
