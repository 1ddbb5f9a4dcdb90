#include "tests/support/monitor.h"

#include <pulse/simple.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace test {

namespace {
std::chrono::nanoseconds Duration(size_t samples) {
  return std::chrono::nanoseconds(static_cast<int64_t>(samples) * 1000000000LL / TMonitorRecorder::kRate);
}
}  // namespace

double LoudSeconds(const std::vector<int16_t>& samples, double threshold, int rate) {
  const auto block = static_cast<size_t>(rate / 100);
  size_t loud = 0;
  for (size_t start = 0; start + block <= samples.size(); start += block) {
    double sum = 0;
    for (size_t i = start; i < start + block; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    if (std::sqrt(sum / static_cast<double>(block)) > threshold) ++loud;
  }
  return static_cast<double>(loud * block) / rate;
}

TMonitorRecorder::TMonitorRecorder(int reserveSeconds) {
  blocks_.reserve(static_cast<size_t>(reserveSeconds) * kRate / kBlock);
  const pa_sample_spec spec{PA_SAMPLE_S16NE, kRate, 1};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = kBlock * 2;
  const char* sink = std::getenv("QUORVEL_TEST_SINK");
  const std::string source = sink != nullptr ? std::string(sink) + ".monitor" : std::string();
  int error = 0;
  simple_ = pa_simple_new(nullptr, "quorvel-test-monitor", PA_STREAM_RECORD, source.empty() ? nullptr : source.c_str(),
                          "monitor", &spec, nullptr, &attr, &error);
  if (simple_ == nullptr) throw std::runtime_error("cannot record the monitor");
  // Let the stream settle, and drop what it held from before.
  int16_t block[kBlock];
  for (int i = 0; i < 10; ++i) pa_simple_read(simple_, block, sizeof block, &error);
  pa_simple_flush(simple_, &error);
  thread_ = std::thread([this] { Run(); });
}

TMonitorRecorder::~TMonitorRecorder() {
  stop_ = true;
  thread_.join();
  pa_simple_free(simple_);
}

size_t TMonitorRecorder::Mark() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_.size() * kBlock;
}

std::optional<TMonitorRecorder::TSpan> TMonitorRecorder::Loud(int threshold, size_t from) const {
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

std::vector<int16_t> TMonitorRecorder::Samples(size_t from) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int16_t> samples;
  for (size_t k = from / kBlock; k < blocks_.size(); ++k)
    for (int i = 0; i < kBlock; ++i)
      if (k * kBlock + static_cast<size_t>(i) >= from) samples.push_back(blocks_[k].samples[i]);
  return samples;
}

double TMonitorRecorder::LoudSeconds(size_t from, double threshold) const {
  return test::LoudSeconds(Samples(from), threshold, kRate);
}

size_t TMonitorRecorder::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_.size() * sizeof(TBlock);
}

TMonitorRecorder::TLateness TMonitorRecorder::Lateness() const {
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

double TMonitorRecorder::Resolution() const { return 1000.0 * kBlock / kRate / 2 + Lateness().p95; }

void TMonitorRecorder::Run() {
  while (!stop_) {
    TBlock b;
    int error = 0;
    if (pa_simple_read(simple_, b.samples, sizeof b.samples, &error) < 0) return;
    b.stamp = TClock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.push_back(b);
  }
}

}  // namespace test
