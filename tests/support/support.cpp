#include "tests/support/support.h"

#include <sndfile.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "player/startup.h"

namespace test {

bool UnderCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

bool SoundServerAnswers() { return std::system("timeout 5 pactl info >/dev/null 2>&1") == 0; }

std::string NoSoundServerAddress() { return "unix:/nonexistent/quorvel/native"; }

TempFolder::TempFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl + "/";
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string DefaultSettings(const std::string& folder, const std::string& port, const std::string& delay) {
  std::string text;
  for (int i = 0; i < 7; ++i)
    text += "filepath" + std::to_string(i) + "=" + folder + "sounds/msg" + std::to_string(i + 1) + ".wav\r\n";
  for (int i = 0; i < 7; ++i) text += "btnText" + std::to_string(i) + "=Msg " + std::to_string(i + 1) + "\r\n";
  text += "PTTPort=" + port + "\r\nPTTDelay=" + delay + "\r\n";
  return text;
}

void WriteToneWav(const std::string& path, double seconds, double frequency, int sampleRate, double amplitude) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  const auto frames = static_cast<sf_count_t>(seconds * sampleRate);
  std::vector<short> samples(static_cast<size_t>(frames));
  for (sf_count_t i = 0; i < frames; ++i)
    samples[static_cast<size_t>(i)] = static_cast<short>(
        32767.0 * amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / sampleRate));
  sf_write_short(f, samples.data(), frames);
  sf_close(f);
}

WavFile ReadWav(const std::string& path) {
  WavFile wav;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return wav;
  wav.format = info.format;
  wav.channels = info.channels;
  wav.samplerate = info.samplerate;
  wav.frames = static_cast<long>(info.frames);
  wav.samples.resize(static_cast<size_t>(info.frames * info.channels));
  sf_readf_short(f, wav.samples.data(), info.frames);
  sf_close(f);
  return wav;
}

struct BoxWatcher::Impl {
  QTimer timer;
  std::vector<Box> seen;
  std::vector<QMessageBox*> answered;
  std::vector<QMessageBox*> scheduled;
  bool holding = false;
  int delayMs = 0;
};

BoxWatcher::BoxWatcher(int delayMs) : impl_(std::make_unique<Impl>()) {
  impl_->delayMs = delayMs;
  impl_->timer.setInterval(10);
  QObject::connect(&impl_->timer, &QTimer::timeout, [impl = impl_.get()] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr || !box->isVisible()) continue;
      bool known = false;
      for (QMessageBox* b : impl->answered) known = known || b == box;
      if (!known) {
        impl->answered.push_back(box);
        impl->seen.push_back({box->windowTitle(), box->text(), static_cast<int>(box->icon())});
        QObject::connect(box, &QObject::destroyed, [impl, box] {
          std::erase(impl->answered, box);
          std::erase(impl->scheduled, box);
        });
      }
      if (impl->holding) continue;
      if (std::find(impl->scheduled.begin(), impl->scheduled.end(), box) != impl->scheduled.end()) continue;
      impl->scheduled.push_back(box);
      if (QAbstractButton* ok = box->buttons().value(0)) QTimer::singleShot(impl->delayMs, ok, [ok] { ok->click(); });
    }
  });
  impl_->timer.start();
}

BoxWatcher::~BoxWatcher() = default;

std::vector<Box> BoxWatcher::boxes() const { return impl_->seen; }

QStringList BoxWatcher::texts() const {
  QStringList list;
  for (const Box& b : impl_->seen) list << b.text;
  return list;
}

void BoxWatcher::clear() { impl_->seen.clear(); }

void BoxWatcher::hold(bool holding) { impl_->holding = holding; }

Program::Program(const std::string& folder, TMci* mci, const std::function<void(TSimulatedPort::Space&)>& preset)
    : port(std::make_shared<TSimulatedPort::Space>()) {
  if (preset) preset(*port);
  TServices services;
  services.exeFolder = folder;
  services.portBackend = std::make_unique<TSimulatedPort>(port);
  services.mci = mci;
  CreateWindows(std::move(services));
}

Program::~Program() { DestroyWindows(); }

StderrCapture::StderrCapture() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorvel-stderr-XXXXXX").string();
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  path_ = tmpl;
  std::fflush(stderr);
  saved_ = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  close(fd);
}

StderrCapture::~StderrCapture() {
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  const std::string all = ReadFile(path_);
  if (!all.empty()) std::fprintf(stderr, "%s", all.c_str());
  std::remove(path_.c_str());
}

std::vector<std::string> StderrCapture::lines() {
  std::vector<std::string> list;
  std::istringstream ours(text());
  for (std::string line; std::getline(ours, line);) list.push_back(line);
  return list;
}

std::string StderrCapture::text() {
  std::fflush(stderr);
  std::istringstream all(ReadFile(path_));
  std::string line, ours;
  while (std::getline(all, line))
    if (line.rfind("quorvel: ", 0) == 0) ours += line + "\n";
  return ours;
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return pred();
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::sendPostedEvents();
  }
  return true;
}

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

TCollector::TCollector()
    : window_([this](TMessage& m) {
        if (m.Msg == mci::MM_MCINOTIFY) notes.push_back({m.WParam, m.LParam, std::chrono::steady_clock::now()});
      }) {}

std::vector<uint32_t> TCollector::flags() const {
  std::vector<uint32_t> f;
  for (const TNote& n : notes) f.push_back(n.flag);
  return f;
}

std::string SinkName() {
  const char* sink = std::getenv("QUORVEL_TEST_SINK");
  return sink != nullptr ? sink : "quorvel_null";
}

namespace {
std::string Pactl(const QStringList& args) {
  QProcess pactl;
  pactl.start("pactl", args);
  pactl.waitForFinished(5000);
  return pactl.readAllStandardOutput().toStdString();
}
}  // namespace

std::ostream& operator<<(std::ostream& os, const RawVolume& r) { return os << "{" << r.left << ", " << r.right << "}"; }

RawVolume SinkVolume() {
  const std::string out = Pactl({"get-sink-volume", QString::fromStdString(SinkName())});
  RawVolume raw;
  std::smatch m;
  if (std::regex_search(out, m, std::regex("front-left: (\\d+)"))) raw.left = std::stol(m[1]);
  if (std::regex_search(out, m, std::regex("front-right: (\\d+)"))) raw.right = std::stol(m[1]);
  return raw;
}

void SetSinkVolume(long left, long right) {
  Pactl({"set-sink-volume", QString::fromStdString(SinkName()), QString::number(left), QString::number(right)});
}

}  // namespace test
