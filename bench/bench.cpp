#include "bench/bench.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "player/startup.h"
#include "vcl/application.h"

namespace bench {

void Print(const char* what, std::vector<double> v) {
  if (v.empty()) {
    std::printf("| %-52s | no samples |\n", what);
    return;
  }
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)]; };
  std::printf("| %-52s | %7.1f | %7.1f | %7.1f | %7.1f | %7.1f | %3zu |\n", what, at(0.5), v.front(), at(0.1), at(0.9),
              v.back(), v.size());
}

void WriteTone(const std::string& path, double seconds, int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  const auto total = static_cast<sf_count_t>(seconds * rate);
  std::vector<short> block(static_cast<size_t>(rate) * static_cast<size_t>(channels));
  for (sf_count_t done = 0; done < total;) {
    const sf_count_t n = std::min<sf_count_t>(rate, total - done);
    for (sf_count_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(done + i) / rate;
      const auto v = static_cast<short>(16383.0 * std::sin(2.0 * M_PI * 1000.0 * t));
      for (int c = 0; c < channels; ++c) block[static_cast<size_t>(i * channels + c)] = v;
    }
    sf_writef_short(f, block.data(), n);
    done += n;
  }
  sf_close(f);
}

namespace {
long StatusField(const char* name) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + std::strlen(name));
  return -1;
}
}  // namespace

long RssKiB() { return StatusField("VmRSS:"); }
int Threads() { return static_cast<int>(StatusField("Threads:")); }
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n - 1;  // the iterator's own
}

void WriteSettings(const std::string& folder, int delayMs) {
  test::WriteFile(folder + "settings.ini", test::DefaultSettings(folder, "LPT1", std::to_string(delayMs)));
}

TProgram::TProgram(const std::string& folder, int delayMs) {
  WriteSettings(folder, delayMs);
  windows = std::make_unique<test::Program>(folder, &mci);
}

TProgram::~TProgram() { windows.reset(); }

TProgram::TEdges TProgram::TakeEdges() {
  TEdges edges;
  std::lock_guard<std::mutex> lock(windows->port->lock);
  for (const auto& a : windows->port->log)
    if (a.kind == TSimulatedPort::Access::kWrite && a.address == 890)
      ((a.value & 4) ? edges.raised : edges.released).push_back(a.when);
  windows->port->log.clear();
  return edges;
}

}  // namespace bench

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (std::getenv("PULSE_SERVER") == nullptr) {
    std::fprintf(stderr, "no sound server: start scripts/services.sh and source its env\n");
    return 1;
  }
  TQuorvelApplication app(argc, argv);
  InitApplicationLook();
  if (argc > 1 && std::strcmp(argv[1], "soak") == 0)
    return bench::Soak(argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000);
  return bench::Timing(argc > 1 ? std::max(1, std::atoi(argv[1])) : 20);
}
