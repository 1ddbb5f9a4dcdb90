// Shared test fixtures: a temporary program folder, the seven windows created over it with a
// simulated port, and a watcher that answers the real modal boxes.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dlportio.h"
#include "platform/mci.h"
#include "platform/notifywindow.h"

// Lets a table row print as its name in test listings: use after the row struct, in its namespace.
#define QUORVEL_PRINT_AS_NAME(Row) \
  [[maybe_unused]] inline void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Failed expectations show Qt texts as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace test {

// True under CI (CI=true), where a service a test needs must be there.
bool UnderCI();

// Skips the test unless what it needs is there (a service, a user, a tool), or fails it under
// CI. For a test body, a fixture's SetUp or an environment's SetUp.
#define QUORVEL_SKIP_UNLESS(available, what)                 \
  do {                                                       \
    if (!(available)) {                                      \
      if (::test::UnderCI()) FAIL() << what << " (CI=true)"; \
      GTEST_SKIP() << what;                                  \
    }                                                        \
  } while (0)

// Whether a sound server answers where PULSE_SERVER (or the usual client configuration) points.
bool SoundServerAnswers();

// The address of a sound server that is not there: with PULSE_SERVER set to it, every connection
// fails at once.
std::string NoSoundServerAddress();

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }  // with a trailing "/"
  std::string file(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// settings.ini text with all sixteen keys (CR LF), pointing at the folder's default files.
std::string DefaultSettings(const std::string& folder, const std::string& port = "None",
                            const std::string& delay = "0");

// A 16-bit mono WAV of a sine tone (or silence at frequency 0).
void WriteToneWav(const std::string& path, double seconds, double frequency = 1000.0, int sampleRate = 11025,
                  double amplitude = 0.5);

// A WAV file read back whole: its format and its 16-bit samples (empty when unreadable).
struct WavFile {
  int format = 0;
  int channels = 0;
  int samplerate = 0;
  long frames = 0;
  std::vector<short> samples;
};
WavFile ReadWav(const std::string& path);

// One message box seen by the watcher.
struct Box {
  QString title;
  QString text;
  int icon;  // QMessageBox::Icon
};

// Answers every QMessageBox that opens, by pressing its OK button, and records it.
// While it lives, a box never blocks a test.
class BoxWatcher {
 public:
  explicit BoxWatcher(int delayMs = 0);
  ~BoxWatcher();
  std::vector<Box> boxes() const;
  QStringList texts() const;
  void clear();
  // Boxes stay open until released (to test what happens while one is open).
  void hold(bool holding);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A TMci that reaches no sound server: it keeps every command sent and answers each with 0, as
// a device that accepted it would. For tests of the windows' roads where no sound is needed.
class AcceptingMci : public TMci {
 public:
  uint32_t mciSendStringA(const std::string& command, char*, unsigned, TNotifyWindow*) override {
    commands.push_back(command);
    return 0;
  }
  std::vector<std::string> commands;
};

// The seven windows over a temporary program folder, with a simulated port.
class Program {
 public:
  // preset fills the simulated I/O space before the windows are created.
  explicit Program(const std::string& folder, TMci* mci = nullptr,
                   const std::function<void(TSimulatedPort::Space&)>& preset = {});
  ~Program();
  std::shared_ptr<TSimulatedPort::Space> port;
};

// What the program writes to standard error while the object lives: its own lines, those that
// begin with "quorvel: " (Qt's and the sanitizers' left out). Everything captured is written
// to standard error again at the end, so that a failing test still shows it.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  std::string text();                // the program's lines so far
  std::vector<std::string> lines();  // the same, a line each, without line ends

 private:
  int saved_ = -1;
  std::string path_;
};

// Runs the event loop until pred() holds or the timeout passes; returns pred().
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

// Pumps the event loop for a while.
void Pump(int ms);

// Collects the MM_MCINOTIFY messages that its window receives on the GUI thread.
class TCollector {
 public:
  struct TNote {
    uint32_t flag;
    int32_t device;
    std::chrono::steady_clock::time_point at;
  };
  TCollector();
  TNotifyWindow* window() { return &window_; }
  std::vector<uint32_t> flags() const;
  std::vector<TNote> notes;

 private:
  TNotifyWindow window_;
};

// The test sink: QUORVEL_TEST_SINK, else "quorvel_null".
std::string SinkName();

// Raw PulseAudio volumes (PA_VOLUME_NORM = 65536) of the test sink's left and right channels,
// as pactl shows them; -1 where it shows none.
struct RawVolume {
  long left = -1;
  long right = -1;
  bool operator==(const RawVolume&) const = default;
};
std::ostream& operator<<(std::ostream& os, const RawVolume& r);
RawVolume SinkVolume();
void SetSinkVolume(long left, long right);

}  // namespace test
