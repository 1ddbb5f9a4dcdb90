// Records the default source (the null sink's monitor) on a thread of its own, stamping every
// block with the steady clock, so that tests and the bench can tell when a sound reached the
// sink. A block's stamp is when its read returned, never earlier than its last sample reached
// the monitor; since the sink runs on the same clock, sample n is timed as the earliest such
// bound over all blocks plus n / rate, which leaves out the reader's scheduling delays.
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

  TMonitorRecorder() {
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
    double seconds() const { return std::chrono::duration<double>(last - first).count(); }
  };

  // The span from the first to the last sample louder than threshold, among the samples that
  // reached the monitor after `from`; empty when there was none.
  std::optional<TSpan> Loud(int threshold = 3000, TClock::time_point from = TClock::time_point::min()) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<TSpan> span;
    const TClock::time_point start = Start();
    for (size_t k = 0; k < blocks_.size(); ++k) {
      const auto& b = blocks_[k];
      for (int i = 0; i < kBlock; ++i) {
        if (std::abs(b.samples[i]) < threshold) continue;
        const auto t = SampleTime(start, k, i);
        if (t < from) continue;
        if (!span) span = TSpan{t, t};
        span->last = t;
      }
    }
    return span;
  }

 private:
  struct TBlock {
    TClock::time_point stamp;
    int16_t samples[kBlock];
  };

  static std::chrono::nanoseconds Duration(size_t samples) {
    return std::chrono::nanoseconds(static_cast<int64_t>(samples) * 1000000000LL / kRate);
  }
  // The time of sample 0, with the mutex held.
  TClock::time_point Start() const {
    TClock::time_point start = TClock::time_point::max();
    for (size_t k = 0; k < blocks_.size(); ++k)
      start = std::min(start, blocks_[k].stamp - Duration((k + 1) * kBlock - 1));
    return start;
  }
  static TClock::time_point SampleTime(TClock::time_point start, size_t block, int i) {
    return start + Duration(block * kBlock + static_cast<size_t>(i));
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
