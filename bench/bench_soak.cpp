// The long run: auto CQ every 500 ms on a short message, through the real windows with a real
// TMci and the simulated port, with random key presses that supersede the message playing
// (F1 to F7; one of another message ends the repetition, which is then started again). The
// process's RSS, open descriptors and threads and its streams on the sound server are read at
// the start, along the way and at the end, each time with the repetition stopped by Esc.
#include <QTimer>
#include <filesystem>
#include <random>

#include "bench/bench.h"
#include "player/autocq.h"
#include "player/main.h"
#include "tests/support/soundserver.h"
#include "vcl/vrleds.h"

namespace bench {

int Soak(int cycles) {
  test::TempFolder folder;
  std::filesystem::create_directory(folder.file("sounds"));
  for (int i = 1; i <= 7; ++i)
    test::WriteToneWav(folder.file("sounds/msg" + std::to_string(i) + ".wav"), 0.25, 400.0 + 100 * i, 44100);
  test::BoxWatcher boxes;
  TProgram program(folder.path(), 20);
  frmMain->AutoCQ1->trigger();
  frmAutoCQ->ChkAutoCQ->setChecked(true);
  frmAutoCQ->ComboBoxMessage->setCurrentIndex(0);
  frmAutoCQ->SpinEditInterval->setValue(500);
  frmAutoCQ->btnOK->click();

  int repetitions = 0;  // the auto-CQ timer's ticks
  QObject::connect(frmMain->TimerAutoCQ, &QTimer::timeout, [&] { ++repetitions; });
  size_t keyed = 0, released = 0, presses = 0, restarts = 0;
  const auto takeEdges = [&] {
    const TProgram::TEdges e = program.TakeEdges();
    keyed += e.raised.size();
    released += e.released.size();
  };
  std::printf("| %-10s | %9s | %11s | %7s | %11s | %14s | %6s | %6s | %7s | %5s |\n", "reading", "RSS (KiB)",
              "descriptors", "threads", "sink inputs", "source outputs", "keyed", "unkeyed", "presses", "boxes");
  const auto reading = [&](const std::string& when) {
    uint16_t esc = VK_ESCAPE;
    frmMain->FormKeyDown(frmMain, esc, Qt::NoModifier);
    test::WaitFor([] { return !frmMain->LEDTx->Active(); }, 3000);
    test::Pump(300);
    takeEdges();
    std::printf("| %-10s | %9ld | %11d | %7d | %11d | %14d | %6zu | %7zu | %7zu | %5zu |\n", when.c_str(), RssKiB(),
                OpenDescriptors(), Threads(), test::ProgramStreams("sink-inputs"),
                test::ProgramStreams("source-outputs"), keyed, released, presses, boxes.boxes().size());
    std::fflush(stdout);
  };
  reading("before");
  std::mt19937 random(2024);
  frmMain->msgButtons[0]->click();
  bool wasPlaying = true;
  TClock::time_point pressAt = TClock::time_point::max();
  int nextReading = 20;
  const auto started = TClock::now();
  while (repetitions < cycles) {
    test::Pump(2);
    takeEdges();
    const bool playing = frmMain->LEDTx->Active();
    if (playing && !wasPlaying && random() % 3 == 0)  // a press somewhere in this play
      pressAt = TClock::now() + std::chrono::milliseconds(random() % 250);
    wasPlaying = playing;
    if (TClock::now() >= pressAt) {
      pressAt = TClock::time_point::max();
      uint16_t key = static_cast<uint16_t>(VK_F1 + (random() % 2 ? 0 : random() % 7));
      frmMain->FormKeyDown(frmMain, key, Qt::NoModifier);
      ++presses;
      wasPlaying = frmMain->LEDTx->Active();
    }
    if (!playing && !frmMain->TimerAutoCQ->isActive()) {  // another message's key ended the repetition
      frmMain->msgButtons[0]->click();
      ++restarts;
      wasPlaying = true;
    }
    if (repetitions >= nextReading && repetitions < cycles) {
      reading(nextReading == 20 ? "start (20)" : std::to_string(repetitions));
      nextReading = nextReading == 20 ? 500 : nextReading + 500;
      frmMain->msgButtons[0]->click();
      wasPlaying = true;
    }
  }
  reading("end (" + std::to_string(repetitions) + ")");
  std::printf("%d repetitions in %.0f s, %zu restarts after another message's key\n", repetitions,
              Ms(TClock::now() - started) / 1000.0, restarts);
  std::lock_guard<std::mutex> lock(program.windows->port->lock);
  const bool keyedAtEnd = (program.windows->port->bytes[890] & 4) != 0;
  std::printf("PTT at the end: %s\n", keyedAtEnd ? "ON (a fault)" : "off");
  return keyedAtEnd ? 1 : 0;
}

}  // namespace bench
