// What the bench's two modes share: the program folder with its messages, the windows over a
// real TMci and the simulated port, and readings of the process from outside.
#pragma once

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/dlportio.h"
#include "platform/mci.h"
#include "tests/support/support.h"

namespace bench {

using TClock = std::chrono::steady_clock;

inline double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Prints one row: median and range, and the middle 80 %.
void Print(const char* what, std::vector<double> v);

// A tone of 1000 Hz at half scale, written in chunks (a nine-minute file is 95 MB).
void WriteTone(const std::string& path, double seconds, int rate, int channels);

// The process as the system sees it.
long RssKiB();
int OpenDescriptors();
int Threads();

// The windows over a program folder, with PTT on LPT1 after `delay` ms, and a TMci of their
// own: created as at start-up.
class TProgram {
 public:
  TProgram(const std::string& folder, int delayMs);
  ~TProgram();
  // The times the PTT bit was raised and released since the last call (then forgotten).
  struct TEdges {
    std::vector<TClock::time_point> raised, released;
  };
  TEdges TakeEdges();

  TMci mci;
  std::unique_ptr<test::Program> windows;
};

// Writes settings.ini for the folder (PTT on LPT1 after delayMs).
void WriteSettings(const std::string& folder, int delayMs);

int Timing(int plays);
int Soak(int cycles);

}  // namespace bench
