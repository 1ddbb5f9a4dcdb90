// Records the test sink's monitor (QUORVEL_TEST_SINK's, else the default source) on a thread of
// its own, so that tests and the bench can tell what reached the sink and when. Each 5 ms block
// is stamped with the steady clock when its read returns, and sample i of a block is timed from
// its own block's stamp: stamp - (samples after i) / rate. No offset is carried from one block to
// another, so neither a start-up wobble nor the monitor's clock running apart from ours can bias
// a time. The price is the resolution: a sample is placed within about half a block, plus the
// time the block's read took to return after it arrived (Resolution() measures that spread).
// Sounds are searched by sample position: Mark() before a play, then Loud(threshold, mark) or
// LoudSeconds(mark) finds what came after it, however its time stamps fall.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct pa_simple;

namespace test {

using TClock = std::chrono::steady_clock;

// Seconds of a recording at `rate` in which the signal is louder than the threshold (RMS over
// 10 ms).
double LoudSeconds(const std::vector<int16_t>& samples, double threshold = 1000.0, int rate = 11025);

class TMonitorRecorder {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kBlock = 220;  // 5 ms

  // reserveSeconds: room for that long a recording, taken at once, so that a long run's
  // memory readings do not see the recording's storage move. Throws when the monitor cannot
  // be recorded.
  explicit TMonitorRecorder(int reserveSeconds = 0);
  ~TMonitorRecorder();
  TMonitorRecorder(const TMonitorRecorder&) = delete;
  TMonitorRecorder& operator=(const TMonitorRecorder&) = delete;

  struct TSpan {
    TClock::time_point first;  // the first sample above the threshold
    TClock::time_point last;   // the last one
    size_t firstSample = 0;    // their positions in the recording
    size_t lastSample = 0;
    double seconds() const { return std::chrono::duration<double>(last - first).count(); }
    // The length by sample count, free of the time stamps' resolution.
    double samples() const { return static_cast<double>(lastSample - firstSample) / kRate; }
  };

  // The position of the next sample to arrive: a mark to search from.
  size_t Mark() const;
  // The span from the first to the last sample louder than threshold at or after the sample
  // position `from`; empty when there was none.
  std::optional<TSpan> Loud(int threshold, size_t from) const;
  // The samples from position `from` on, and how many seconds of them are loud (LoudSeconds).
  std::vector<int16_t> Samples(size_t from = 0) const;
  double LoudSeconds(size_t from = 0, double threshold = 1000.0) const;

  // The memory the recording has filled so far.
  size_t Bytes() const;

  // How late the blocks' reads returned: for each block, its stamp less the earliest stamp
  // that the blocks of the second before it imply for it. Median and 95th percentile, in ms.
  struct TLateness {
    double median = 0, p95 = 0;
  };
  TLateness Lateness() const;
  // Half a block, plus the 95th percentile of the reads' lateness, in ms.
  double Resolution() const;

 private:
  struct TBlock {
    TClock::time_point stamp;
    int16_t samples[kBlock];
  };
  void Run();

  pa_simple* simple_ = nullptr;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<TBlock> blocks_;
  std::thread thread_;
};

}  // namespace test
