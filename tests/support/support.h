// Shared test fixtures: a temporary program folder, the seven windows created over it with a
// simulated port, and a watcher that answers the real modal boxes.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dlportio.h"

class TMci;

namespace test {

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
void WriteToneWav(const std::string& path, double seconds, double frequency = 1000.0,
                  int sampleRate = 11025, double amplitude = 0.5);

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

// The seven windows over a temporary program folder, with a simulated port.
class Program {
 public:
  explicit Program(const std::string& folder, TMci* mci = nullptr);
  ~Program();
  std::shared_ptr<TSimulatedPort::Space> port;
};

// Runs the event loop until pred() holds or the timeout passes; returns pred().
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

// Pumps the event loop for a while.
void Pump(int ms);

}  // namespace test
