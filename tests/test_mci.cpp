// The MCI layer against the real PulseAudio daemon: what it plays is recorded back from the
// null sink's monitor, what it records is played into that sink.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pulse/def.h>
#include <pulse/error.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "platform/mci.h"
#include "platform/mci_parse.h"
#include "platform/notifywindow.h"
#include "player/main.h"
#include "tests/support/monitor.h"
#include "tests/support/soundserver.h"
#include "tests/support/support.h"
#include "vcl/vrleds.h"

using namespace std::chrono_literals;
using namespace test;
using mci::TVerb;

namespace {

// ---- parser ----

struct TParseRow {
  const char* name;
  const char* text;
  uint32_t error;
  TVerb verb = TVerb::Open;
  const char* alias = "";
  const char* element = "";
  bool notify = false;
  bool hasTo = false;
  uint32_t to = 0;
};

class MciParse : public ::testing::TestWithParam<TParseRow> {};

TEST_P(MciParse, Row) {
  const TParseRow& r = GetParam();
  const mci::TParsed p = mci::ParseCommand(r.text);
  EXPECT_EQ(p.error, r.error);
  if (r.error != 0 || p.error != 0) return;
  EXPECT_EQ(p.command.verb, r.verb);
  EXPECT_EQ(p.command.alias, r.alias);
  EXPECT_EQ(p.command.element, r.element);
  EXPECT_EQ(p.command.notify, r.notify);
  EXPECT_EQ(p.command.hasTo, r.hasTo);
  EXPECT_EQ(p.command.to, r.to);
}

const TParseRow kParseRows[] = {
    {"OpenQuotedPathWithBlanks", "Open \"/tmp/my sounds/msg 1.wav\" Alias MM", 0, TVerb::Open, "mm",
     "/tmp/my sounds/msg 1.wav"},
    {"OpenUnquotedPath", "open /tmp/a.wav alias mm", 0, TVerb::Open, "mm", "/tmp/a.wav"},
    {"OpenWithoutAliasNamesTheElement", "open /tmp/A.wav", 0, TVerb::Open, "/tmp/a.wav", "/tmp/A.wav"},
    {"OpenTypeWaveaudio", "open a.wav type WaveAudio alias x", 0, TVerb::Open, "x", "a.wav"},
    {"OpenNewRecorder", "open new type waveaudio alias msg", 0, TVerb::OpenNew, "msg", ""},
    {"OpenNewUpperCase", "OPEN NEW TYPE WAVEAUDIO ALIAS Msg", 0, TVerb::OpenNew, "msg", ""},
    {"OpenQuotedNewIsAFile", "open \"new\" alias n", 0, TVerb::Open, "n", "new"},
    {"OpenExtraBlanksAndTabs", "  open\t a.wav   alias \t mm  ", 0, TVerb::Open, "mm", "a.wav"},
    {"PlayNotify", "Play MM notify", 0, TVerb::Play, "mm", "", true},
    {"PlayPlain", "play mm", 0, TVerb::Play, "mm"},
    {"RecordTo", "record msg to 60000", 0, TVerb::Record, "msg", "", false, true, 60000},
    {"RecordUntilStopped", "record msg", 0, TVerb::Record, "msg"},
    {"Stop", "stop msg", 0, TVerb::Stop, "msg"},
    {"SaveQuoted", "save msg \"/tmp/x y/msg3.wav\"", 0, TVerb::Save, "msg", "/tmp/x y/msg3.wav"},
    {"SaveUnquoted", "save msg /tmp/msg3.wav", 0, TVerb::Save, "msg", "/tmp/msg3.wav"},
    {"CloseMixedCase", "Close MM", 0, TVerb::Close, "mm"},
    {"QuotedAlias", "close \"My Alias\"", 0, TVerb::Close, "my alias"},
    {"Empty", "", mci::MCIERR_MISSING_COMMAND_STRING},
    {"OnlyBlanks", " \t ", mci::MCIERR_MISSING_COMMAND_STRING},
    {"UnknownCommand", "pause mm", mci::MCIERR_UNRECOGNIZED_COMMAND},
    {"QuotedCommand", "\"play\" mm", mci::MCIERR_UNRECOGNIZED_COMMAND},
    {"UnknownKeyword", "play mm loudly", mci::MCIERR_UNRECOGNIZED_KEYWORD},
    {"NotifyTwice", "play mm notify notify", mci::MCIERR_DUPLICATE_FLAGS},
    {"NotifyOnRecord", "record msg notify", mci::MCIERR_UNRECOGNIZED_KEYWORD},
    {"PlayWithoutDevice", "play", mci::MCIERR_MISSING_DEVICE_NAME},
    {"EmptyQuotedDevice", "close \"\"", mci::MCIERR_MISSING_DEVICE_NAME},
    {"UnclosedQuote", "open \"/tmp/a.wav alias mm", mci::MCIERR_NO_CLOSING_QUOTE},
    {"OpenWithoutElement", "open", mci::MCIERR_MISSING_PARAMETER},
    {"OpenEmptyQuotedElement", "Open \"\" Alias MM", mci::MCIERR_FILENAME_REQUIRED},
    {"AliasWithoutName", "open a.wav alias", mci::MCIERR_MISSING_PARAMETER},
    {"AliasTwice", "open a.wav alias a alias b", mci::MCIERR_DUPLICATE_FLAGS},
    {"OtherDeviceType", "open a.mid type sequencer alias m", mci::MCIERR_INVALID_DEVICE_NAME},
    {"NewWithoutType", "open new alias msg", mci::MCIERR_DEVICE_TYPE_REQUIRED},
    {"NewWithoutAlias", "open new type waveaudio", mci::MCIERR_NEW_REQUIRES_ALIAS},
    {"RecordToNothing", "record msg to", mci::MCIERR_MISSING_PARAMETER},
    {"RecordToWord", "record msg to soon", mci::MCIERR_BAD_INTEGER},
    {"RecordToNegative", "record msg to -5", mci::MCIERR_BAD_INTEGER},
    {"RecordToOverflow", "record msg to 99999999999", mci::MCIERR_BAD_INTEGER},
    {"SaveWithoutPath", "save msg", mci::MCIERR_MISSING_PARAMETER},
    {"SaveEmptyPath", "save msg \"\"", mci::MCIERR_FILENAME_REQUIRED},
    {"SaveExtra", "save msg a.wav b.wav", mci::MCIERR_UNRECOGNIZED_KEYWORD},
};

INSTANTIATE_TEST_SUITE_P(Commands, MciParse, ::testing::ValuesIn(kParseRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MciParseFuzz, ArbitraryBytesNeverCrash) {
  std::srand(7);
  const std::string pieces[] = {"open",
                                "new",
                                "type",
                                "waveaudio",
                                "alias",
                                "play",
                                "notify",
                                "record",
                                "to",
                                "save",
                                "close",
                                "stop",
                                "\"",
                                " ",
                                "\t",
                                "12",
                                "x",
                                "\xff",
                                std::string(1, '\0')};
  for (int n = 0; n < 20000; ++n) {
    std::string s;
    const int len = std::rand() % 12;
    for (int i = 0; i < len; ++i) {
      if (std::rand() % 4 == 0)
        s += static_cast<char>(std::rand() % 256);
      else
        s += pieces[static_cast<size_t>(std::rand()) % std::size(pieces)];
    }
    const mci::TParsed p = mci::ParseCommand(s);
    if (p.error == 0) {
      EXPECT_FALSE(p.command.alias.empty()) << s;
    }
  }
}

// ---- devices ----

class MciAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    QUORVEL_SKIP_UNLESS(SoundServerAnswers(), "no PulseAudio server (start scripts/services.sh)");
  }
  uint32_t Send(const std::string& command, TNotifyWindow* callback = nullptr) {
    return mci.mciSendStringA(command, nullptr, 0, callback);
  }
  std::string Quoted(const std::string& path) { return "\"" + path + "\""; }
  // Starts recording the monitor; gives the mark to search it from.
  size_t Listen() {
    monitor.emplace();
    return monitor->Mark();
  }
  // Opens the file as "mm" and plays it, notifying `notes`.
  bool OpenAndPlay(const std::string& file) {
    return Send("open " + Quoted(file) + " alias mm") == 0 && Send("play mm notify", notes.window()) == 0;
  }

  TempFolder dir;
  TMci mci;
  TCollector notes;
  std::optional<TMonitorRecorder> monitor;
};

// Frequency from the zero crossings of the loud part, and the length of that part in seconds.
std::pair<double, double> LoudTone(const WavFile& w, int threshold = 3000) {
  size_t first = w.samples.size(), last = 0;
  for (size_t i = 0; i < w.samples.size(); ++i)
    if (std::abs(w.samples[i]) >= threshold) {
      first = std::min(first, i);
      last = i;
    }
  if (first >= last) return {0, 0};
  int crossings = 0;
  for (size_t i = first + 1; i <= last; ++i) crossings += (w.samples[i - 1] < 0) != (w.samples[i] < 0);
  const double seconds = static_cast<double>(last - first) / w.samplerate;
  return {crossings / 2.0 / seconds, seconds};
}

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---- diagnostics ----

// Every line names the sound server and gives a reason after it.
void ExpectServerLines(const std::vector<std::string>& lines, size_t count, const std::string& reason = "") {
  EXPECT_EQ(lines.size(), count) << ::testing::PrintToString(lines);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("quorvel: sound server: ", 0), 0u) << line;
    EXPECT_GT(line.size(), std::string("quorvel: sound server: ").size() + 3) << line;
    if (!reason.empty()) {
      EXPECT_NE(line.find(reason), std::string::npos) << line << " lacks " << reason;
    }
  }
}

TEST_F(MciAudio, PlayReachesTheSinkWholeAndSucceedsAfterItsLastSample) {
  const std::string file = dir.file("tone 1.wav");
  WriteToneWav(file, 1.0, 1000.0);
  const size_t mark = Listen();
  ASSERT_EQ(Send("Open " + Quoted(file) + " Alias MM"), 0u);
  const auto sent = TClock::now();
  ASSERT_EQ(Send("Play MM notify", notes.window()), 0u);
  EXPECT_LT(Ms(TClock::now() - sent), 20.0) << "play waited on the server";
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 4000));
  Pump(300);
  ASSERT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_SUCCESSFUL});
  const auto tone = monitor->Loud(3000, mark);
  ASSERT_TRUE(tone);
  EXPECT_NEAR(tone->samples(), 1.0, 0.02) << "the tone was cut or stretched";
  EXPECT_LT(Ms(tone->first - sent), 100.0) << "the sound started late";
  const double tail = Ms(notes.notes[0].at - tone->last);
  EXPECT_GE(tail, -monitor->Resolution()) << "notified before the last sample reached the sink";
  EXPECT_LT(tail, 150.0) << "notified long after the end";
  RecordProperty("tail_ms", std::to_string(tail));
  std::printf("head %.1f ms, length %.1f ms, tail %.1f ms\n", Ms(tone->first - sent), tone->samples() * 1000, tail);
  EXPECT_EQ(Send("Close MM"), 0u);
  Pump(200);
  EXPECT_EQ(notes.notes.size(), 1u);
}

TEST_F(MciAudio, LaterPlaySupersedesAndStartsOver) {
  const std::string file = dir.file("tone.wav");
  WriteToneWav(file, 0.6, 1000.0);
  const size_t mark = Listen();
  ASSERT_TRUE(OpenAndPlay(file));
  Pump(250);
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  ASSERT_TRUE(WaitFor([&] { return notes.notes.size() >= 2; }, 4000));
  Pump(300);
  EXPECT_EQ(notes.flags(), (std::vector<uint32_t>{mci::MCI_NOTIFY_SUPERSEDED, mci::MCI_NOTIFY_SUCCESSFUL}));
  const auto tone = monitor->Loud(3000, mark);
  ASSERT_TRUE(tone);
  EXPECT_NEAR(tone->samples(), 0.85, 0.06) << "the later play did not play the whole sound";
  EXPECT_EQ(Send("close mm"), 0u);
}

class MciEnd : public MciAudio, public ::testing::WithParamInterface<const char*> {};

TEST_P(MciEnd, AbortsTheNotifyPlayAndSilencesIt) {
  const std::string file = dir.file("tone.wav");
  WriteToneWav(file, 2.0, 1000.0);
  const size_t mark = Listen();
  ASSERT_TRUE(OpenAndPlay(file));
  Pump(300);
  const auto ended = TClock::now();
  ASSERT_EQ(Send(std::string(GetParam()) + " MM"), 0u);
  EXPECT_LT(Ms(TClock::now() - ended), 20.0);
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 1000));
  Pump(400);
  EXPECT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_ABORTED});
  const auto tone = monitor->Loud(3000, mark);
  ASSERT_TRUE(tone);
  EXPECT_LT(Ms(tone->last - ended), 120.0) << "the sound went on after the command";
  Send("close mm");
  Pump(100);
  EXPECT_EQ(notes.notes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Commands, MciEnd, ::testing::Values("close", "stop"),
                         [](const auto& info) { return std::string(info.param); });

struct TBadFile {
  const char* name;
  std::function<void(const std::string&)> make;  // writes the file (or not)
  uint32_t error;
};

void PrintTo(const TBadFile& f, std::ostream* os) { *os << f.name; }

class MciRefusedOpen : public MciAudio, public ::testing::WithParamInterface<TBadFile> {};

TEST_P(MciRefusedOpen, RefusesAndPostsNothing) {
  const std::string file = dir.file("bad.wav");
  GetParam().make(file);
  EXPECT_EQ(Send("open " + Quoted(file) + " alias mm"), GetParam().error);
  EXPECT_NE(Send("play mm notify", notes.window()), 0u);
  EXPECT_NE(Send("close mm"), 0u);
  Pump(200);
  EXPECT_TRUE(notes.notes.empty());
  // The alias is free again.
  const std::string good = dir.file("good.wav");
  WriteToneWav(good, 0.1);
  EXPECT_EQ(Send("open " + Quoted(good) + " alias mm"), 0u);
  EXPECT_EQ(Send("close mm"), 0u);
}

std::string WavHeader(uint32_t dataBytes, uint16_t channels, uint32_t rate, uint16_t bits) {
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
  };
  return "RIFF" + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(channels, 2) + le(rate, 4) +
         le(rate * channels * bits / 8, 4) + le(channels * bits / 8, 2) + le(bits, 2) + "data" + le(dataBytes, 4);
}

const TBadFile kBadFiles[] = {
    {"Missing", [](const std::string&) {}, mci::MCIERR_FILE_NOT_FOUND},
    {"Directory", [](const std::string& p) { std::filesystem::create_directory(p); }, mci::MCIERR_FILE_NOT_FOUND},
    {"EmptyFile", [](const std::string& p) { WriteFile(p, ""); }, mci::MCIERR_INVALID_FILE},
    {"Garbage", [](const std::string& p) { WriteFile(p, std::string(5000, '\x5a') + "garbage"); },
     mci::MCIERR_INVALID_FILE},
    {"NoSamples", [](const std::string& p) { WriteFile(p, WavHeader(0, 1, 11025, 16)); }, mci::MCIERR_INVALID_FILE},
    {"ZeroChannels", [](const std::string& p) { WriteFile(p, WavHeader(2000, 0, 11025, 16) + std::string(2000, 1)); },
     mci::MCIERR_INVALID_FILE},
    {"AbsurdRate",
     [](const std::string& p) { WriteFile(p, WavHeader(2000, 1, 0xfffffff0u, 16) + std::string(2000, 1)); },
     mci::MCIERR_INVALID_FILE},
    {"LongerThanTenMinutes", [](const std::string& p) { WriteToneWav(p, 601.0, 100.0, 1000); },
     mci::MCIERR_OUT_OF_MEMORY},
};

INSTANTIATE_TEST_SUITE_P(Files, MciRefusedOpen, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MciAudio, TruncatedFilePlaysWhatItHolds) {
  // The header claims far more data than the file holds.
  WriteFile(dir.file("cut.wav"), WavHeader(0x7ffffff0u, 1, 11025, 16) + std::string(2206, '\x01'));
  ASSERT_EQ(Send("open " + Quoted(dir.file("cut.wav")) + " alias mm"), 0u);
  const auto sent = TClock::now();
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 3000));
  EXPECT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_SUCCESSFUL});
  EXPECT_LT(Ms(notes.notes[0].at - sent), 500.0);
  EXPECT_EQ(Send("close mm"), 0u);
}

// ---- sound read as it plays ----

// A tone in any format libsndfile writes: channels interleaved, every channel the same.
void WriteTone(const std::string& path, int format, int channels, int rate, double seconds, double frequency = 1000.0) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  const sf_count_t total = static_cast<sf_count_t>(seconds * rate);
  std::vector<double> block(static_cast<size_t>(rate) * channels);
  for (sf_count_t done = 0; done < total;) {
    const sf_count_t n = std::min<sf_count_t>(rate, total - done);
    for (sf_count_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c)
        block[static_cast<size_t>(i * channels + c)] =
            0.5 * std::sin(2.0 * M_PI * frequency * static_cast<double>(done + i) / rate);
    sf_writef_double(f, block.data(), n);
    done += n;
  }
  sf_close(f);
}

long RssKiB() {
  std::istringstream in(ReadFile("/proc/self/status"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Nine minutes of 44.1 kHz stereo (95 MB), written once for the suite.
const std::string& NineMinutes() {
  static TempFolder folder;
  static const std::string path = [] {
    const std::string p = folder.file("nine minutes.wav");
    WriteTone(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 540.0);
    return p;
  }();
  return path;
}

// A long message opens at once, plays without being held in memory, and stops at once.
TEST_F(MciAudio, NineMinuteMessageStartsAtOnceAndStopsAtOnce) {
  const std::string& file = NineMinutes();
  WriteToneWav(dir.file("short.wav"), 0.2);
  ASSERT_EQ(Send("open " + Quoted(dir.file("short.wav")) + " alias mm"), 0u);  // the server connected, its pool in use
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 3000));
  ASSERT_EQ(Send("close mm"), 0u);
  notes.notes.clear();
  const size_t mark = Listen();
  Pump(100);
  const long idle = RssKiB();

  const auto opened = TClock::now();
  ASSERT_EQ(Send("open " + Quoted(file) + " alias mm"), 0u);
  EXPECT_LT(Ms(TClock::now() - opened), 50.0) << "the open read more than it needed";
  const auto sent = TClock::now();
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  Pump(1500);
  EXPECT_LT(RssKiB() - idle, 10 * 1024) << "the sound is held in memory";
  const auto closing = TClock::now();
  ASSERT_EQ(Send("close mm"), 0u);
  EXPECT_LT(Ms(TClock::now() - closing), 20.0) << "close waited";
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 1000));
  EXPECT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_ABORTED});
  EXPECT_LT(Ms(notes.notes[0].at - closing), 20.0);
  Pump(300);
  const auto tone = monitor->Loud(3000, mark);
  ASSERT_TRUE(tone);
  EXPECT_LT(Ms(tone->first - sent), 100.0) << "the sound started late";
  EXPECT_NEAR(Ms(tone->last - closing), 0.0, 120.0) << "the sound did not stop at the close";
}

// The formats that play: each reaches the sink whole, at its length.
struct TFormat {
  const char* name;
  int format;
  int channels;
  int rate;
};
QUORVEL_PRINT_AS_NAME(TFormat)

class MciFormat : public MciAudio, public ::testing::WithParamInterface<TFormat> {};

TEST_P(MciFormat, PlaysWholeAndSucceeds) {
  const TFormat& f = GetParam();
  const std::string file = dir.file(std::string(f.name) + ".wav");
  WriteTone(file, f.format, f.channels, f.rate, 0.5);
  const size_t mark = Listen();
  ASSERT_TRUE(OpenAndPlay(file));
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 3000));
  Pump(200);
  EXPECT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_SUCCESSFUL});
  const auto tone = monitor->Loud(3000, mark);
  ASSERT_TRUE(tone) << "nothing reached the sink";
  EXPECT_NEAR(tone->samples(), 0.5, 0.02);
  EXPECT_FALSE(monitor->Loud(24000, mark)) << "louder than the file: read as the wrong format";
  EXPECT_EQ(Send("close mm"), 0u);
}

const TFormat kFormats[] = {
    {"Unsigned8Bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 11025},
    {"Pcm24Bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 22050},
    {"Float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100},
    {"Stereo48kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000},
    {"MuLaw", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000},
    {"ALaw", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 8000},
    {"ImaAdpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 11025},
};

INSTANTIATE_TEST_SUITE_P(Formats, MciFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// A file cut short during its play fails the play where the cut is reached; one removed plays
// on from the open file to its end.
struct TChangedFile {
  const char* name;
  std::function<void(const std::string&)> change;
  uint32_t flag;
  double seconds;  // how much of the 2 s tone is heard
};
QUORVEL_PRINT_AS_NAME(TChangedFile)

const TChangedFile kChangedFiles[] = {
    {"Truncated", [](const std::string& p) { std::filesystem::resize_file(p, 44 + 2 * 2205); }, mci::MCI_NOTIFY_FAILURE,
     0.5},
    {"Removed", [](const std::string& p) { std::filesystem::remove(p); }, mci::MCI_NOTIFY_SUCCESSFUL, 2.0},
};

class MciChangedFile : public MciAudio, public ::testing::WithParamInterface<TChangedFile> {};

TEST_P(MciChangedFile, DuringThePlay) {
  const std::string file = dir.file("tone.wav");
  WriteToneWav(file, 2.0, 1000.0);
  const size_t mark = Listen();
  ASSERT_TRUE(OpenAndPlay(file));
  Pump(500);
  GetParam().change(file);
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 3000));
  Pump(200);
  EXPECT_EQ(notes.flags(), std::vector<uint32_t>{GetParam().flag});
  const auto tone = monitor->Loud(3000, mark);
  ASSERT_TRUE(tone);
  EXPECT_NEAR(tone->samples(), GetParam().seconds, 0.15);
  EXPECT_EQ(Send("close mm"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, MciChangedFile, ::testing::ValuesIn(kChangedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// With the windows: PTT is released when the cut is reached, or at the end of a removed file.
class MciChangedMessage : public MciAudio, public ::testing::WithParamInterface<TChangedFile> {};

TEST_P(MciChangedMessage, IsUnkeyed) {
  std::filesystem::create_directory(dir.file("sounds"));
  const std::string file = dir.file("sounds/msg1.wav");
  WriteToneWav(file, 2.0);
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "0"));
  Program program(dir.path(), &mci);
  frmMain->msgButtons[0]->click();
  ASSERT_EQ(program.port->bytes[890], 4);
  Pump(500);
  const auto changed = TClock::now();
  GetParam().change(file);
  ASSERT_TRUE(WaitFor([] { return !frmMain->LEDTx->Active(); }, 3000));
  EXPECT_NEAR(Ms(TClock::now() - changed), (GetParam().seconds - 0.5) * 1000.0, 250.0);
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  std::lock_guard<std::mutex> lock(program.port->lock);
  EXPECT_EQ(program.port->bytes[890], 0);
}

INSTANTIATE_TEST_SUITE_P(Files, MciChangedMessage, ::testing::ValuesIn(kChangedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MciAudio, SecondDeviceUnderAnAliasInUseIsRefused) {
  WriteToneWav(dir.file("a.wav"), 0.2, 1000.0);
  WriteToneWav(dir.file("b.wav"), 0.2, 500.0);
  ASSERT_EQ(Send("open " + Quoted(dir.file("a.wav")) + " alias MM"), 0u);
  EXPECT_EQ(Send("open " + Quoted(dir.file("b.wav")) + " alias mm"), mci::MCIERR_DUPLICATE_ALIAS);
  EXPECT_EQ(Send("open new type waveaudio alias Mm"), mci::MCIERR_DUPLICATE_ALIAS);
  EXPECT_EQ(Send("play mm notify", notes.window()), 0u);  // the first device plays
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 3000));
  EXPECT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_SUCCESSFUL});
  EXPECT_EQ(Send("close mm"), 0u);
  EXPECT_EQ(Send("open " + Quoted(dir.file("b.wav")) + " alias mm"), 0u);
  EXPECT_EQ(Send("close mm"), 0u);
  Pump(100);
  EXPECT_EQ(notes.notes.size(), 1u);
}

TEST_F(MciAudio, CommandsOnUnknownDevicesFailAtOnce) {
  for (const char* c :
       {"play nothing notify", "stop nothing", "close nothing", "record nothing to 10", "save nothing /tmp/x.wav"})
    EXPECT_EQ(Send(c, notes.window()), mci::MCIERR_INVALID_DEVICE_NAME) << c;
  WriteToneWav(dir.file("a.wav"), 0.2);
  ASSERT_EQ(Send("open " + Quoted(dir.file("a.wav")) + " alias mm"), 0u);
  EXPECT_EQ(Send("play mm notify", nullptr), mci::MCIERR_NO_WINDOW);
  EXPECT_EQ(Send("record mm to 100"), mci::MCIERR_UNSUPPORTED_FUNCTION);
  EXPECT_EQ(Send("save mm " + dir.file("x.wav")), mci::MCIERR_UNSUPPORTED_FUNCTION);
  Pump(300);
  EXPECT_TRUE(notes.notes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.wav")));
}

TEST_F(MciAudio, DestroyedWhilePlayingPostsNothing) {
  WriteToneWav(dir.file("a.wav"), 1.0);
  TCollector late;
  {
    TMci other;
    ASSERT_EQ(other.mciSendStringA("open " + Quoted(dir.file("a.wav")) + " alias mm", nullptr, 0, nullptr), 0u);
    ASSERT_EQ(other.mciSendStringA("play mm notify", nullptr, 0, late.window()), 0u);
    Pump(100);
  }
  Pump(1500);
  EXPECT_TRUE(late.notes.empty());
}

// The whole chain: a message button keys the simulated port, the tone reaches the sink, and the
// port is released only after the tone's last sample.
TEST_F(MciAudio, MessageButtonPlaysWhileKeyedAndUnkeysAfterTheEnd) {
  std::filesystem::create_directory(dir.file("sounds"));
  WriteToneWav(dir.file("sounds/msg1.wav"), 0.5);
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "50"));
  const size_t mark = Listen();
  Program program(dir.path(), &mci);
  const auto keyedBit = [&] {
    std::lock_guard<std::mutex> lock(program.port->lock);
    return (program.port->bytes[890] & 4) != 0;
  };
  frmMain->msgButtons[0]->click();
  EXPECT_TRUE(keyedBit());
  EXPECT_TRUE(frmMain->LEDTx->Active());
  ASSERT_TRUE(WaitFor([&] { return !frmMain->LEDTx->Active(); }, 3000));
  EXPECT_FALSE(keyedBit());
  TClock::time_point raised{}, released{};
  {
    std::lock_guard<std::mutex> lock(program.port->lock);
    for (const auto& a : program.port->log)
      if (a.kind == TSimulatedPort::Access::kWrite && a.address == 890) ((a.value & 4) ? raised : released) = a.when;
  }
  Pump(200);
  const auto tone = monitor->Loud(3000, mark);
  ASSERT_TRUE(tone);
  EXPECT_NEAR(tone->samples(), 0.5, 0.02);
  // Within what the monitor's time stamps can tell apart.
  const double resolution = monitor->Resolution();
  EXPECT_GE(Ms(tone->first - raised) - 50.0, -resolution) << "sound before the PTT delay ended";
  EXPECT_GE(Ms(released - tone->last), -resolution) << "PTT dropped before the last sample";
  EXPECT_LT(Ms(released - tone->last), 100.0);
}

TEST_F(MciAudio, WindowsDestroyedWhileAMessagePlays) {
  std::filesystem::create_directory(dir.file("sounds"));
  WriteToneWav(dir.file("sounds/msg1.wav"), 0.5);
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "None", "0"));
  {
    Program program(dir.path(), &mci);
    frmMain->msgButtons[0]->click();
    Pump(100);
  }
  Pump(1000);  // past the end of the sound: its notification must not reach a dead window
  WriteToneWav(dir.file("a.wav"), 0.1);
  EXPECT_EQ(Send("open " + Quoted(dir.file("a.wav")) + " alias mm"), 0u) << "the device was left open";
  EXPECT_EQ(Send("close mm"), 0u);
}

// ---- streams on the server ----

// Plays superseded at every stage, the earliest before their stream is ready, and plays closed
// right after they were sent: none of their streams stays on the server, nothing is written
// to standard error, and the next play sounds.
TEST_F(MciAudio, SupersededAndClosedPlaysLeaveNoStreamBehind) {
  WriteToneWav(dir.file("tone.wav"), 0.3, 1000.0);
  const std::string open = "open " + Quoted(dir.file("tone.wav")) + " alias mm";
  StderrCapture errors;
  std::mt19937 random(10);
  size_t plays = 0;
  ASSERT_EQ(Send(open), 0u);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
    ++plays;
    if (const int ms = static_cast<int>(random() % 6); ms > 0) Pump(ms);  // 0: not even connecting yet
  }
  for (int i = 0; i < 60; ++i) {  // Esc right after a key
    ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
    ++plays;
    if (i % 2) Pump(1);
    ASSERT_EQ(Send("close mm"), 0u);
    ASSERT_EQ(Send(open), 0u);
  }
  ASSERT_EQ(Send("close mm"), 0u);
  ASSERT_TRUE(WaitFor([&] { return notes.notes.size() >= plays; }, 3000));
  EXPECT_TRUE(WaitFor([] { return ProgramStreams("sink-inputs") == 0; }, 3000))
      << ProgramStreams("sink-inputs") << " streams left on the server";
  Pump(200);
  EXPECT_EQ(notes.notes.size(), plays);
  EXPECT_TRUE(errors.lines().empty()) << ::testing::PrintToString(errors.lines());

  notes.notes.clear();
  const size_t mark = Listen();
  ASSERT_TRUE(OpenAndPlay(dir.file("tone.wav")));
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 3000));
  EXPECT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_SUCCESSFUL});
  const auto tone = monitor->Loud(3000, mark);
  ASSERT_TRUE(tone) << "the next play did not sound";
  EXPECT_NEAR(tone->samples(), 0.3, 0.02);
  EXPECT_EQ(Send("close mm"), 0u);
}

// Recordings started and stopped at once, and restarted while they run: none of their streams
// stays on the server, and the next recording hears what is played.
TEST_F(MciAudio, StoppedRecordingsLeaveNoStreamBehind) {
  std::mt19937 random(12);
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(Send("open new type waveaudio alias msg"), 0u);
    ASSERT_EQ(Send("record msg to 60000"), 0u);
    if (const int ms = static_cast<int>(random() % 8); ms > 0) Pump(ms);
    ASSERT_EQ(Send("stop msg"), 0u);
    ASSERT_EQ(Send("close msg"), 0u);
  }
  ASSERT_EQ(Send("open new type waveaudio alias msg"), 0u);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Send("record msg to 60000"), 0u);
  ASSERT_EQ(Send("close msg"), 0u);
  EXPECT_TRUE(WaitFor([] { return ProgramStreams("source-outputs") == 0; }, 3000))
      << ProgramStreams("source-outputs") << " streams left on the server";

  WriteToneWav(dir.file("tone.wav"), 0.5, 440.0, 44100);
  ASSERT_EQ(Send("open new type waveaudio alias msg"), 0u);
  ASSERT_EQ(Send("record msg to 3000"), 0u);
  ASSERT_EQ(Send("open " + Quoted(dir.file("tone.wav")) + " alias mm"), 0u);
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 3000));
  Pump(200);
  EXPECT_EQ(Send("stop msg"), 0u);
  EXPECT_EQ(Send("save msg " + Quoted(dir.file("heard.wav"))), 0u);
  EXPECT_EQ(Send("close msg"), 0u);
  EXPECT_EQ(Send("close mm"), 0u);
  EXPECT_NEAR(LoudTone(ReadWav(dir.file("heard.wav"))).second, 0.5, 0.03);
}

// ---- no server ----

TEST(MciNoServer, OpenFailsFastSaysSoOnceAndNothingIsPosted) {
  TempFolder dir;
  WriteToneWav(dir.file("a.wav"), 0.2);
  TScopedEnv server("PULSE_SERVER", NoSoundServerAddress());
  StderrCapture errors;
  TCollector notes;
  TMci mci;
  const std::string open = "open \"" + dir.file("a.wav") + "\" alias mm";
  auto t = TClock::now();
  EXPECT_EQ(mci.mciSendStringA(open, nullptr, 0, nullptr), mci::MCIERR_HARDWARE);
  EXPECT_LT(Ms(TClock::now() - t), 2000.0);
  for (int i = 0; i < 3; ++i) {
    t = TClock::now();
    EXPECT_EQ(mci.mciSendStringA(open, nullptr, 0, nullptr), mci::MCIERR_HARDWARE);
    EXPECT_EQ(mci.mciSendStringA("open new type waveaudio alias msg", nullptr, 0, nullptr), mci::MCIERR_HARDWARE);
    EXPECT_LT(Ms(TClock::now() - t), 300.0);
  }
  EXPECT_NE(mci.mciSendStringA("play mm notify", nullptr, 0, notes.window()), 0u);
  EXPECT_NE(mci.mciSendStringA("record msg to 1000", nullptr, 0, nullptr), 0u);
  Pump(200);
  EXPECT_TRUE(notes.notes.empty());
  // One unreachable server is one line, however often it is tried.
  ExpectServerLines(errors.lines(), 1, pa_strerror(PA_ERR_CONNECTIONREFUSED));
}

// A sound server of the test's own, which it stops, kills, or starts with no sink or source.
class MciOwnServer : public ::testing::Test {
 protected:
  MciOwnServer() = default;
  explicit MciOwnServer(const std::string& modules) : server(modules) {}
  void SetUp() override { ASSERT_TRUE(server.Answers()) << "the test's own pulseaudio did not start"; }
  uint32_t Send(const std::string& command, TNotifyWindow* callback = nullptr) {
    return mci.mciSendStringA(command, nullptr, 0, callback);
  }
  std::string Open(const std::string& name) { return "open \"" + dir.file(name) + "\" alias mm"; }
  int Streams(const std::string& kind) { return ProgramStreams(kind, server.address()); }

  TempFolder dir;
  TPrivateServer server;
  TScopedEnv env{"PULSE_SERVER", server.address()};
  StderrCapture errors;
  TCollector notes;
  TMci mci;
};

TEST_F(MciOwnServer, KilledDuringAPlayItFailsOnceAndLaterOpensFailFast) {
  WriteToneWav(dir.file("a.wav"), 3.0);
  ASSERT_EQ(Send(Open("a.wav")), 0u);
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  Pump(300);
  server.Kill();
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 2000));
  Pump(300);
  EXPECT_EQ(notes.flags(), std::vector<uint32_t>{mci::MCI_NOTIFY_FAILURE});
  ExpectServerLines(errors.lines(), 1);  // the server lost
  const auto t = TClock::now();
  EXPECT_NE(Send("play mm notify", notes.window()), 0u);
  EXPECT_EQ(Send("close mm"), 0u);
  EXPECT_EQ(Send(Open("a.wav")), mci::MCIERR_HARDWARE);
  EXPECT_LT(Ms(TClock::now() - t), 500.0);
  Pump(200);
  EXPECT_EQ(notes.notes.size(), 1u);
  ExpectServerLines(errors.lines(), 2);  // and then not reached
}

// ---- a server that stops answering ----

// A play makes no progress while the server is stopped: it fails once, two seconds on, and
// every command still answers at once.
TEST_F(MciOwnServer, StoppedServerFailsThePlayAfterTwoSecondsWithoutProgress) {
  WriteToneWav(dir.file("long.wav"), 8.0);
  WriteToneWav(dir.file("short.wav"), 0.3);
  ASSERT_EQ(Send(Open("long.wav")), 0u);
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  Pump(400);
  server.Freeze();
  const auto frozen = TClock::now();
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 4000)) << "the play waits on a stopped server";
  const double after = Ms(notes.notes[0].at - frozen);
  EXPECT_GE(after, 1700.0);
  EXPECT_LT(after, 2800.0);
  // While it is still stopped, a new play is accepted at once and fails in the same way.
  auto t = TClock::now();
  EXPECT_EQ(Send("close mm"), 0u);
  EXPECT_EQ(Send(Open("short.wav")), 0u);
  EXPECT_EQ(Send("play mm notify", notes.window()), 0u);
  EXPECT_LT(Ms(TClock::now() - t), 100.0);
  t = TClock::now();
  ASSERT_TRUE(WaitFor([&] { return notes.notes.size() >= 2; }, 4000));
  EXPECT_GE(Ms(notes.notes[1].at - t), 1700.0);
  Pump(300);
  EXPECT_EQ(notes.flags(), (std::vector<uint32_t>{mci::MCI_NOTIFY_FAILURE, mci::MCI_NOTIFY_FAILURE}));
  ExpectServerLines(errors.lines(), 2);  // one line per stalled play
  // Once it answers again, the failed plays' streams are gone and a play goes through.
  server.Thaw();
  EXPECT_TRUE(WaitFor([&] { return Streams("sink-inputs") == 0; }, 3000)) << Streams("sink-inputs") << " streams left";
  EXPECT_EQ(Send("play mm notify", notes.window()), 0u);
  ASSERT_TRUE(WaitFor([&] { return notes.notes.size() >= 3; }, 3000));
  EXPECT_EQ(notes.notes[2].flag, mci::MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(Send("close mm"), 0u);
}

// With the windows: the stall releases PTT and turns the LEDs off, and the window goes on
// handling events all the while.
TEST_F(MciOwnServer, StoppedServerUnkeysTheMessageAndTheWindowStaysLive) {
  std::filesystem::create_directory(dir.file("sounds"));
  WriteToneWav(dir.file("sounds/msg1.wav"), 8.0);
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "50"));
  BoxWatcher boxes;
  Program program(dir.path(), &mci);
  const auto keyed = [&] {
    std::lock_guard<std::mutex> lock(program.port->lock);
    return (program.port->bytes[890] & 4) != 0;
  };
  std::vector<TClock::time_point> ticks;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.push_back(TClock::now()); });
  ticker.start(20);
  const auto longestGap = [&] {
    double gap = 0;
    for (size_t i = 1; i < ticks.size(); ++i) gap = std::max(gap, Ms(ticks[i] - ticks[i - 1]));
    return gap;
  };

  frmMain->msgButtons[0]->click();
  ASSERT_TRUE(keyed());
  Pump(400);
  server.Freeze();
  ticks.clear();
  ASSERT_TRUE(WaitFor([] { return !frmMain->LEDTx->Active(); }, 4000)) << "TX stays on with the server stopped";
  EXPECT_FALSE(keyed());
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  EXPECT_LT(longestGap(), 250.0) << "the GUI thread waited on the server";

  // A message started while the server is stopped is keyed and released in the same way.
  const auto t = TClock::now();
  frmMain->msgButtons[0]->click();
  EXPECT_LT(Ms(TClock::now() - t), 300.0);
  EXPECT_TRUE(keyed());
  ticks.clear();
  ASSERT_TRUE(WaitFor([] { return !frmMain->LEDTx->Active(); }, 4000));
  EXPECT_FALSE(keyed());
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  EXPECT_LT(longestGap(), 250.0);
  EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
  server.Thaw();
}

// A recording cannot start while the server is stopped: refused after a short wait.
TEST_F(MciOwnServer, StoppedServerRefusesARecordingAfterAShortWait) {
  ASSERT_EQ(Send("open new type waveaudio alias msg"), 0u);
  server.Freeze();
  const auto t = TClock::now();
  EXPECT_NE(Send("record msg to 60000"), 0u);
  EXPECT_LT(Ms(TClock::now() - t), 800.0);
  EXPECT_EQ(Send("close msg"), 0u);
  ExpectServerLines(errors.lines(), 1);
  server.Thaw();
  EXPECT_TRUE(WaitFor([&] { return Streams("source-outputs") == 0; }, 3000))
      << "the refused recording's stream was left on the server";
}

// A server with no sink and no source.
class MciNoInput : public MciOwnServer {
 protected:
  MciNoInput() : MciOwnServer("") {}
};

TEST_F(MciNoInput, RecordIsRefusedAndSaveKeepsTheOldFile) {
  ASSERT_EQ(Send("open new type waveaudio alias msg"), 0u);
  const auto t = TClock::now();
  EXPECT_NE(Send("record msg to 60000"), 0u);
  EXPECT_LT(Ms(TClock::now() - t), 500.0);
  Pump(300);
  EXPECT_EQ(Send("stop msg"), 0u);
  WriteFile(dir.file("msg1.wav"), "old message");
  EXPECT_EQ(Send("save msg \"" + dir.file("msg1.wav") + "\""), mci::MCIERR_NONAPPLICABLE_FUNCTION);
  EXPECT_EQ(ReadFile(dir.file("msg1.wav")), "old message");
  EXPECT_EQ(Send("close msg"), 0u);
  ExpectServerLines(errors.lines(), 1, pa_strerror(PA_ERR_NOENTITY));
  EXPECT_EQ(Streams("source-outputs"), 0);
}

// ---- recording ----

TEST_F(MciAudio, RecordsWhatThePlaybackSendsAndSavesItAs11025HzMono16Bit) {
  WriteToneWav(dir.file("tone.wav"), 0.5, 440.0, 44100);
  const std::string target = dir.file("msg3.wav");
  ASSERT_EQ(Send("open new type waveaudio alias msg"), 0u);
  ASSERT_EQ(Send("record msg to 1500"), 0u);
  Pump(300);
  ASSERT_EQ(Send("open " + Quoted(dir.file("tone.wav")) + " alias mm"), 0u);
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 3000));
  Pump(1500);  // longer than the limit: the recording has stopped by itself
  EXPECT_EQ(Send("stop msg"), 0u);
  EXPECT_EQ(Send("save msg " + Quoted(target)), 0u);
  EXPECT_EQ(Send("close msg"), 0u);
  EXPECT_EQ(Send("close mm"), 0u);

  const WavFile w = ReadWav(target);
  EXPECT_EQ(w.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.samplerate, 11025);
  EXPECT_EQ(w.frames, 1500 * 11025 / 1000) << "the recording did not keep exactly its first 1500 ms";
  const auto [frequency, seconds] = LoudTone(w);
  EXPECT_NEAR(frequency, 440.0, 5.0);
  EXPECT_NEAR(seconds, 0.5, 0.03);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".msg3.wav."), std::string::npos) << "temporary file left";
}

TEST_F(MciAudio, SecondRecordStartsOverAndCloseDiscards) {
  WriteToneWav(dir.file("tone.wav"), 0.3, 880.0);
  ASSERT_EQ(Send("open new type waveaudio alias msg"), 0u);
  ASSERT_EQ(Send("open " + Quoted(dir.file("tone.wav")) + " alias mm"), 0u);
  ASSERT_EQ(Send("record msg to 5000"), 0u);
  ASSERT_EQ(Send("play mm notify", notes.window()), 0u);
  ASSERT_TRUE(WaitFor([&] { return !notes.notes.empty(); }, 3000));
  Pump(200);
  ASSERT_EQ(Send("record msg to 5000"), 0u);  // starts again from nothing: the tone is gone
  Pump(400);
  ASSERT_EQ(Send("stop msg"), 0u);
  ASSERT_EQ(Send("save msg " + Quoted(dir.file("second.wav"))), 0u);
  const WavFile w = ReadWav(dir.file("second.wav"));
  EXPECT_GT(w.frames, 11025 * 3 / 10);
  EXPECT_LT(w.frames, 11025 * 8 / 10);
  EXPECT_EQ(LoudTone(w).second, 0.0) << "the first recording was kept";
  // Closing discards; a new device holds nothing, and saving nothing keeps the old file.
  ASSERT_EQ(Send("close msg"), 0u);
  ASSERT_EQ(Send("open new type waveaudio alias msg"), 0u);
  const std::string before = ReadFile(dir.file("second.wav"));
  EXPECT_EQ(Send("save msg " + Quoted(dir.file("second.wav"))), mci::MCIERR_NONAPPLICABLE_FUNCTION);
  EXPECT_EQ(ReadFile(dir.file("second.wav")), before);
  EXPECT_EQ(Send("close msg"), 0u);
  EXPECT_EQ(Send("close mm"), 0u);
}

// A failing save: the target stays as it was, and no temporary file is left beside it.
struct TFailedSave {
  const char* name;
  std::function<std::string(const TempFolder&)> prepare;  // gives the target
  bool limitFileSize;
};

void PrintTo(const TFailedSave& f, std::ostream* os) { *os << f.name; }

class MciFailedSave : public MciAudio, public ::testing::WithParamInterface<TFailedSave> {};

TEST_P(MciFailedSave, LeavesTheOldFileWhole) {
  ASSERT_EQ(Send("open new type waveaudio alias msg"), 0u);
  ASSERT_EQ(Send("record msg to 800"), 0u);
  Pump(1000);
  const std::string target = GetParam().prepare(dir);
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      names.push_back(e.path().string() + (e.is_regular_file() ? ":" + ReadFile(e.path().string()) : ""));
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = listing();
  uint32_t result;
  if (GetParam().limitFileSize) {
    // The disk fills up during the write.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    result = Send("save msg " + Quoted(target));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  } else {
    result = Send("save msg " + Quoted(target));
  }
  EXPECT_EQ(result, mci::MCIERR_FILE_NOT_SAVED);
  EXPECT_EQ(listing(), before);
  // The recording is still there to save elsewhere.
  EXPECT_EQ(Send("save msg " + Quoted(dir.file("elsewhere.wav"))), 0u);
  EXPECT_EQ(ReadWav(dir.file("elsewhere.wav")).frames, 800 * 11025 / 1000);
  EXPECT_EQ(Send("close msg"), 0u);
}

const TFailedSave kFailedSaves[] = {
    {"DiskFull",
     [](const TempFolder& d) {
       WriteFile(d.file("msg1.wav"), "old message");
       return d.file("msg1.wav");
     },
     true},
    {"TargetIsAFolder",
     [](const TempFolder& d) {
       std::filesystem::create_directory(d.file("msg1.wav"));
       WriteFile(d.file("msg1.wav/inside"), "kept");
       return d.file("msg1.wav");
     },
     false},
    {"FolderMissing", [](const TempFolder& d) { return d.file("sounds/msg1.wav"); }, false},
};

INSTANTIATE_TEST_SUITE_P(Targets, MciFailedSave, ::testing::ValuesIn(kFailedSaves),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
