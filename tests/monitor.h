// Records the default source (the null sink's monitor) on a thread of its own, so that tests and
// the bench can tell when a sound reached the sink. Each 5 ms block is stamped with the steady
// clock when its read returns, and sample i of a block is timed from its own block's stamp:
// stamp - (samples after i) / rate. No offset is carried from one block to another, so neither
// a start-up wobble nor the monitor's clock running apart from ours can bias a time. The price
// is the resolution: a sample is placed within about half a block, plus the time the block's
// read took to return after it arrived (Resolution() measures that spread).
// Sounds are searched by sample position: Mark() before a play, then Loud(threshold, mark)
// finds what came after it, however its time stamps fall.
#pragma once

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace test {

using TClock = std::chrono::steady_clock;

class TMonitorRecorder {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kBlock = 220;  // 5 ms

  // reserveSeconds: room for that long a recording, taken at once, so that a long run's
  // memory readings do not see the recording's storage move.
  explicit TMonitorRecorder(int reserveSeconds = 0) {
    blocks_.reserve(static_cast<size_t>(reserveSeconds) * kRate / kBlock);
    const pa_sample_spec spec{PA_SAMPLE_S16NE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = kBlock * 2;
    int error = 0;
    simple_ = pa_simple_new(nullptr, "quorvel-test-monitor", PA_STREAM_RECORD, nullptr, "monitor", &spec, nullptr,
                            &attr, &error);
    if (simple_ == nullptr) throw std::runtime_error("cannot record the monitor");
    // Let the stream settle, and drop what it held from before.
    int16_t block[kBlock];
    for (int i = 0; i < 10; ++i) pa_simple_read(simple_, block, sizeof block, &error);
    pa_simple_flush(simple_, &error);
    thread_ = std::thread([this] { Run(); });
  }

  ~TMonitorRecorder() {
    stop_ = true;
    thread_.join();
    pa_simple_free(simple_);
  }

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
  size_t Mark() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size() * kBlock;
  }

  // The span from the first to the last sample louder than threshold at or after the sample
  // position `from`; empty when there was none.
  std::optional<TSpan> Loud(int threshold, size_t from) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<TSpan> span;
    for (size_t k = from / kBlock; k < blocks_.size(); ++k) {
      const auto& b = blocks_[k];
      for (int i = 0; i < kBlock; ++i) {
        const size_t n = k * kBlock + static_cast<size_t>(i);
        if (n < from || std::abs(b.samples[i]) < threshold) continue;
        const auto t = b.stamp - Duration(static_cast<size_t>(kBlock - 1 - i));
        if (!span) span = TSpan{t, t, n, n};
        span->last = t;
        span->lastSample = n;
      }
    }
    return span;
  }

  // The memory the recording has filled so far.
  size_t Bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size() * sizeof(TBlock);
  }

  // How late the blocks' reads returned: for each block, its stamp less the earliest stamp
  // that the blocks of the second before it imply for it. Median and 95th percentile, in ms.
  struct TLateness {
    double median = 0, p95 = 0;
  };
  TLateness Lateness() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<double> late;
    const size_t window = kRate / kBlock;  // one second of blocks
    for (size_t k = window; k < blocks_.size(); ++k) {
      TClock::time_point earliest = TClock::time_point::max();
      for (size_t j = k - window; j <= k; ++j)
        earliest = std::min(earliest, blocks_[j].stamp + Duration((k - j) * kBlock));
      late.push_back(std::chrono::duration<double, std::milli>(blocks_[k].stamp - earliest).count());
    }
    if (late.empty()) return {};
    std::sort(late.begin(), late.end());
    return {late[late.size() / 2], late[late.size() * 95 / 100]};
  }

  // Half a block, plus the 95th percentile of the reads' lateness, in ms.
  double Resolution() const { return 1000.0 * kBlock / kRate / 2 + Lateness().p95; }

 private:
  struct TBlock {
    TClock::time_point stamp;
    int16_t samples[kBlock];
  };

  static std::chrono::nanoseconds Duration(size_t samples) {
    return std::chrono::nanoseconds(static_cast<int64_t>(samples) * 1000000000LL / kRate);
  }

  void Run() {
    while (!stop_) {
      TBlock b;
      int error = 0;
      if (pa_simple_read(simple_, b.samples, sizeof b.samples, &error) < 0) return;
      b.stamp = TClock::now();
      std::lock_guard<std::mutex> lock(mutex_);
      blocks_.push_back(b);
    }
  }

  pa_simple* simple_ = nullptr;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<TBlock> blocks_;
  std::thread thread_;
};

}  // namespace test
