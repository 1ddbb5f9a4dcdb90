// The timing table, measured from outside the program: the windows keyed on the simulated port
// (whose log stamps every write), the sound at the null sink's monitor (tests/support/monitor.h).
//   head: the PTT write plus the PTT delay -> the first sample at the monitor (an upper bound on
//         the time from the end of the delay: the LED's repaint before the sleep is counted in)
//   tail: the last sample -> the PTT release write
//   Esc:  the Esc key handler called -> the PTT release write
// Each onset is searched from the end of the previous play, by sample position, and is not
// clamped: a head can come out negative by as much as the time stamps' resolution. For
// reference, the same 1 s file through paplay (start-up and connection included) and through a
// pacat already connected with the program's buffer (50 ms), both from the moment they are
// started or fed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>

#include "bench/bench.h"
#include "player/main.h"
#include "tests/support/monitor.h"
#include "vcl/vrleds.h"

extern char** environ;

namespace bench {
namespace {

constexpr int kDelayMs = 100;
// Each play comes after a second with nothing playing, as an operator's click or an auto-CQ
// repetition does; a sink that has just played starts the next sound a few ms sooner.
constexpr int kIdleMs = 1000;

struct TPlay {
  double head = 0, tail = 0, esc = 0;
  double handler = 0;             // the click's handler, beyond the delay
  long idleRss = 0, peakRss = 0;  // KiB: before the click, and the most while it played,
                                  // less what the bench's own recorder filled meanwhile
};

// Clicks message `index`; with escAfterMs >= 0, presses Esc that long after the click returned.
std::optional<TPlay> PlayOnce(TProgram& program, test::TMonitorRecorder& monitor, int index, int escAfterMs) {
  test::Pump(kIdleMs);
  program.TakeEdges();
  const size_t mark = monitor.Mark();
  TPlay play;
  play.idleRss = RssKiB();
  const size_t recorded = monitor.Bytes();
  const auto clicked = TClock::now();
  frmMain->msgButtons[static_cast<size_t>(index)]->click();
  play.handler = Ms(TClock::now() - clicked) - kDelayMs;
  TClock::time_point escAt{};
  if (escAfterMs >= 0) {
    const auto until = TClock::now() + std::chrono::milliseconds(escAfterMs);
    while (TClock::now() < until) {
      test::Pump(20);
      const auto recorder = static_cast<long>((monitor.Bytes() - recorded) / 1024);
      play.peakRss = std::max(play.peakRss, RssKiB() - recorder);
    }
    uint16_t key = VK_ESCAPE;
    escAt = TClock::now();
    frmMain->FormKeyDown(frmMain, key, Qt::NoModifier);
  }
  if (!test::WaitFor([] { return !frmMain->LEDTx->Active(); }, 15000)) {
    std::fprintf(stderr, "message %d did not end\n", index + 1);
    return std::nullopt;
  }
  test::Pump(300);  // the tail reaches the monitor
  const TProgram::TEdges edges = program.TakeEdges();
  const auto tone = monitor.Loud(3000, mark);
  if (!tone || edges.raised.size() != 1 || edges.released.size() != 1) {
    std::fprintf(stderr, "message %d: %s\n", index + 1, tone ? "PTT not keyed once" : "nothing reached the monitor");
    return std::nullopt;
  }
  play.head = Ms(tone->first - (edges.raised[0] + std::chrono::milliseconds(kDelayMs)));
  play.tail = Ms(edges.released[0] - tone->last);
  if (escAfterMs >= 0) play.esc = Ms(edges.released[0] - escAt);
  return play;
}

pid_t Spawn(std::vector<std::string> args, int stdinFd = -1) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// paplay of the file: from its start to the first sample, and from the last sample to its exit.
std::optional<std::pair<double, double>> Paplay(test::TMonitorRecorder& monitor, const std::string& file) {
  test::Pump(kIdleMs);
  const size_t mark = monitor.Mark();
  const auto start = TClock::now();
  const pid_t pid = Spawn({"paplay", file});
  if (pid < 0) return std::nullopt;
  waitpid(pid, nullptr, 0);
  const auto exited = TClock::now();
  test::Pump(300);
  const auto tone = monitor.Loud(3000, mark);
  if (!tone) return std::nullopt;
  return std::make_pair(Ms(tone->first - start), Ms(exited - tone->last));
}

// A pacat connected half a second before it is fed the raw samples: from the first write to
// the first sample, and from the last sample to its exit (it drains at the end of its input).
std::optional<std::pair<double, double>> ConnectedPacat(test::TMonitorRecorder& monitor,
                                                        const std::vector<short>& pcm) {
  test::Pump(kIdleMs - 500);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid =
      Spawn({"pacat", "--playback", "--raw", "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=50"},
            pipeFds[0]);
  ::close(pipeFds[0]);
  if (pid < 0) {
    ::close(pipeFds[1]);
    return std::nullopt;
  }
  test::Pump(500);
  const size_t mark = monitor.Mark();
  const auto fed = TClock::now();
  std::thread writer([&] {
    const char* bytes = reinterpret_cast<const char*>(pcm.data());
    size_t left = pcm.size() * sizeof(short);
    while (left > 0) {
      const ssize_t n = ::write(pipeFds[1], bytes, left);
      if (n <= 0) break;
      bytes += n;
      left -= static_cast<size_t>(n);
    }
    ::close(pipeFds[1]);
  });
  writer.join();
  waitpid(pid, nullptr, 0);
  const auto exited = TClock::now();
  test::Pump(300);
  const auto tone = monitor.Loud(3000, mark);
  if (!tone) return std::nullopt;
  return std::make_pair(Ms(tone->first - fed), Ms(exited - tone->last));
}

}  // namespace

int Timing(int plays) {
  test::TempFolder folder;
  std::filesystem::create_directory(folder.file("sounds"));
  std::printf("writing the messages: 1 s, 60 s and 9 min of 44.1 kHz stereo\n");
  WriteTone(folder.file("sounds/msg1.wav"), 1.0, 44100, 2);
  WriteTone(folder.file("sounds/msg2.wav"), 60.0, 44100, 2);
  WriteTone(folder.file("sounds/msg3.wav"), 540.0, 44100, 2);
  ::sync();  // on disk, as messages recorded long ago are, and no write-back during the plays
  test::TMonitorRecorder monitor(3600);
  test::Pump(500);

  std::vector<double> firstHead, firstTail, warmHead, warmTail, minuteHead, minuteEsc, longHead, longEsc, longRss;
  std::vector<double> firstHandler, warmHandler, longHandler;
  // The first play after start-up: a new TMci and new windows each time, as a program starts.
  for (int i = 0; i < std::min(plays, 10); ++i) {
    TProgram program(folder.path(), kDelayMs);
    if (auto p = PlayOnce(program, monitor, 0, -1)) {
      firstHead.push_back(p->head);
      firstTail.push_back(p->tail);
      firstHandler.push_back(p->handler);
    }
  }
  {
    TProgram program(folder.path(), kDelayMs);
    PlayOnce(program, monitor, 0, -1);  // connected, as a program that has played before
    for (int i = 0; i < plays; ++i)
      if (auto p = PlayOnce(program, monitor, 0, -1)) {
        warmHead.push_back(p->head);
        warmTail.push_back(p->tail);
        warmHandler.push_back(p->handler);
      }
    for (int i = 0; i < plays; ++i)
      if (auto p = PlayOnce(program, monitor, 1, 1000)) {
        minuteHead.push_back(p->head);
        minuteEsc.push_back(p->esc);
      }
    for (int i = 0; i < plays; ++i)
      if (auto p = PlayOnce(program, monitor, 2, 1000)) {
        longHead.push_back(p->head);
        longEsc.push_back(p->esc);
        longHandler.push_back(p->handler);
        longRss.push_back(static_cast<double>(p->peakRss - p->idleRss) / 1024.0);
      }
  }
  std::vector<double> paplayHead, paplayTail, pacatHead, pacatTail;
  for (int i = 0; i < plays; ++i)
    if (auto p = Paplay(monitor, folder.file("sounds/msg1.wav"))) {
      paplayHead.push_back(p->first);
      paplayTail.push_back(p->second);
    }
  std::vector<short> pcm(44100 * 2);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<short>(16383.0 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i / 2) / 44100));
  for (int i = 0; i < plays; ++i)
    if (auto p = ConnectedPacat(monitor, pcm)) {
      pacatHead.push_back(p->first);
      pacatTail.push_back(p->second);
    }

  const auto late = monitor.Lateness();
  std::printf(
      "\n%d plays a row (first plays: %zu), each after %d ms of silence; PTT delay %d ms; 44.1 kHz stereo "
      "tones; null sink.\n",
      plays, firstHead.size(), kIdleMs, kDelayMs);
  std::printf(
      "Monitor time stamps: 5.0 ms blocks, each stamped at its own arrival; reads returned late by "
      "%.2f ms (median), %.2f ms (95 %%): resolution about +-%.1f ms.\n\n",
      late.median, late.p95, monitor.Resolution());
  std::printf("| %-52s | %7s | %7s | %7s | %7s | %7s | %3s |\n", "ms", "median", "min", "10 %", "90 %", "max", "n");
  std::printf("|%s|---:|---:|---:|---:|---:|---:|\n", std::string(54, '-').c_str());
  Print("head, 1 s message, first play after start-up", firstHead);
  Print("head, 1 s message", warmHead);
  Print("head, 60 s message", minuteHead);
  Print("head, 9 min message", longHead);
  Print("click handler beyond the delay, 1 s, first play", firstHandler);
  Print("click handler beyond the delay, 1 s message", warmHandler);
  Print("click handler beyond the delay, 9 min message", longHandler);
  Print("tail, 1 s message, first play after start-up", firstTail);
  Print("tail, 1 s message", warmTail);
  Print("Esc -> PTT off, 60 s message", minuteEsc);
  Print("Esc -> PTT off, 9 min message", longEsc);
  Print("RSS while the 9 min message plays, above idle (MB)", longRss);
  Print("paplay head: start -> first sample", paplayHead);
  Print("paplay tail: last sample -> exit", paplayTail);
  Print("pacat, connected, 50 ms buffer: head: write -> first sample", pacatHead);
  Print("pacat, connected, 50 ms buffer: tail: last sample -> exit", pacatTail);
  return 0;
}

}  // namespace bench
