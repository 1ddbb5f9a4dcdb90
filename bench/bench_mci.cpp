// Punctuality of TMci playback against the null sink, run by hand with the services up:
//   quorvel_bench [plays]
// Each play stands in for a keyed message: "PTT delay end" is stamped just before the player
// would send its commands, "PTT release" when the notification reaches the GUI thread; the
// sink's monitor is recorded with time stamps. Head: delay end to the first sample at the
// monitor. Tail: last sample at the monitor to the release (negative would clip the end).
// paplay of the same file, started the same way, gives a reference head.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mci.h"
#include "platform/notifywindow.h"
#include "tests/monitor.h"
#include <sndfile.h>
#include <cmath>

extern char** environ;

using test::TClock;

namespace {

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Pump(int ms) {
  const auto end = TClock::now() + std::chrono::milliseconds(ms);
  while (TClock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

void Print(const char* what, std::vector<double> v) {
  if (v.empty()) {
    std::printf("%-44s no samples\n", what);
    return;
  }
  std::sort(v.begin(), v.end());
  std::printf("%-44s median %6.1f  min %6.1f  max %6.1f ms  (n=%zu)\n", what, v[v.size() / 2], v.front(), v.back(),
              v.size());
}

void WriteTone(const std::string& path, double seconds) {
  SF_INFO info{};
  info.samplerate = 11025;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<short> samples(static_cast<size_t>(seconds * info.samplerate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<short>(16383.0 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / info.samplerate));
  if (f != nullptr) sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int plays = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::string folder = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 1;
  const std::string file = folder + "/tone.wav";
  WriteTone(file, 0.3);

  TMci mci;
  std::vector<TClock::time_point> released;
  TNotifyWindow window([&](TMessage& m) {
    if (m.Msg == mci::MM_MCINOTIFY) released.push_back(TClock::now());
  });
  test::TMonitorRecorder monitor;
  // The first open connects to the server; a real program has done that long before.
  mci.mciSendStringA("open \"" + file + "\" alias warm", nullptr, 0, nullptr);
  mci.mciSendStringA("close warm", nullptr, 0, nullptr);

  std::vector<double> headOpen, headPlay, tail, paplayHead, paplayTail;
  for (int i = 0; i < plays; ++i) {
    released.clear();
    const auto delayEnd = TClock::now();
    if (mci.mciSendStringA("Open \"" + file + "\" Alias MM", nullptr, 0, nullptr) != 0) {
      std::fprintf(stderr, "open failed: is the sound server up?\n");
      return 1;
    }
    const auto playSent = TClock::now();
    if (mci.mciSendStringA("Play MM notify", nullptr, 0, &window) != 0) return 1;
    while (released.empty() && TClock::now() - delayEnd < std::chrono::seconds(3)) Pump(1);
    mci.mciSendStringA("Close MM", nullptr, 0, nullptr);
    Pump(300);
    const auto tone = monitor.Loud(3000, delayEnd);
    if (!tone || released.size() != 1) {
      std::fprintf(stderr, "play %d: %s\n", i, tone ? "no notification" : "nothing reached the monitor");
      continue;
    }
    headOpen.push_back(Ms(tone->first - delayEnd));
    headPlay.push_back(Ms(tone->first - playSent));
    tail.push_back(Ms(released[0] - tone->last));
  }

  for (int i = 0; i < plays; ++i) {
    const auto start = TClock::now();
    pid_t pid = 0;
    std::string path = file;
    char* args[] = {const_cast<char*>("paplay"), path.data(), nullptr};
    if (posix_spawnp(&pid, "paplay", nullptr, nullptr, args, environ) != 0) {
      std::fprintf(stderr, "cannot run paplay\n");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto exited = TClock::now();
    Pump(300);
    const auto tone = monitor.Loud(3000, start);
    if (!tone) continue;
    paplayHead.push_back(Ms(tone->first - start));
    paplayTail.push_back(Ms(exited - tone->last));
  }

  std::printf("%d plays of a 300 ms tone through the default sink\n", plays);
  Print("(a) head: PTT delay end -> first sample", headOpen);
  Print("    of which Play sent -> first sample", headPlay);
  Print("(b) tail: last sample -> PTT release", tail);
  Print("paplay head: start -> first sample", paplayHead);
  Print("paplay tail: last sample -> paplay exits", paplayTail);
  std::filesystem::remove_all(folder);
  return 0;
}
