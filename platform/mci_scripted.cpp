#include "platform/mci_scripted.h"

#include <algorithm>

#include "platform/mci.h"

using namespace mci;

namespace {
constexpr TTime kStep = std::chrono::milliseconds(5);

template <class T>
void Erase(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <class T>
bool Holds(const std::vector<T*>& list, T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}
}  // namespace

struct TScriptedServer::TPlay final : TPlayStream {
  TPlay(TScriptedServer& s, uint32_t r, uint8_t c, TPlayEvents& e) : server(s), rate(r), channels(c), events(e) {}
  ~TPlay() override { Stop(); }

  uint32_t Start() override {
    Stop();
    if (!server.reachable || server.refusesPlays) return MCIERR_HARDWARE;
    ready = server.streamsGetReady;
    started = server.now_;
    taken = 0;
    out = false;
    server.plays_.push_back(this);
    return 0;
  }
  void Stop() override { Erase(server.plays_, this); }

  // Takes what the time since the start has played.
  void Step() {
    if (!ready || out) return;
    const auto due = static_cast<uint64_t>((server.now_ - started).count()) * rate / 1000000;
    const size_t want = static_cast<size_t>(due - taken);
    std::vector<int16_t> buffer(want * channels);
    const long got = want == 0 ? 0 : events.Read(buffer.data(), want);
    if (got < 0) {
      Stop();
      return events.Ended(false);
    }
    for (long i = 0; i < got; ++i) server.heard_.push_back(buffer[static_cast<size_t>(i) * channels]);
    taken = due;
    if (got > 0) events.Moved();
    out = static_cast<size_t>(got) < want;
    if (out && server.drainsCome) {
      events.Drained();
      Stop();
      events.Ended(true);
    }
  }

  TScriptedServer& server;
  const uint32_t rate;
  const uint8_t channels;
  TPlayEvents& events;
  bool ready = false;
  bool out = false;  // the last sample has been taken
  TTime started{};
  uint64_t taken = 0;  // frames
};

struct TScriptedServer::TCapture final : TRecordStream {
  TCapture(TScriptedServer& s, TRecordEvents& e) : server(s), events(e) {}
  ~TCapture() override { Stop(); }

  uint32_t Start() override {
    Stop();
    if (!server.reachable) return MCIERR_HARDWARE;
    if (server.captureRefusal != 0) return server.captureRefusal;
    server.captures_.push_back(this);
    return 0;
  }
  void Stop() override { Erase(server.captures_, this); }

  TScriptedServer& server;
  TRecordEvents& events;
};

struct TScriptedServer::TTimerEntry final : TTimer {
  TTimerEntry(TScriptedServer& s, std::function<void()> f) : server(s), fire(std::move(f)) {
    server.timers_.push_back(this);
  }
  ~TTimerEntry() override { Erase(server.timers_, this); }
  void Start(TTime at) override {
    armed = true;
    when = at;
  }
  void Cancel() override { armed = false; }

  TScriptedServer& server;
  std::function<void()> fire;
  bool armed = false;
  TTime when{};
};

void TScriptedServer::Step() {
  now_ += kStep;
  for (TPlay* p : std::vector<TPlay*>(plays_))
    if (Holds(plays_, p)) p->Step();
  for (;;) {
    TTimerEntry* next = nullptr;
    for (TTimerEntry* t : timers_)
      if (t->armed && t->when <= now_ && (next == nullptr || t->when < next->when)) next = t;
    if (next == nullptr) break;
    next->armed = false;
    next->fire();
  }
}

void TScriptedServer::Advance(std::chrono::milliseconds by) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (TTime done{0}; done < by; done += kStep) Step();
}

void TScriptedServer::Kill() {
  std::lock_guard<std::mutex> lock(mutex_);
  reachable = false;
  for (TPlay* p : std::vector<TPlay*>(plays_)) {
    if (!Holds(plays_, p)) continue;
    p->Stop();
    p->events.Ended(false);
  }
  captures_.clear();
}

void TScriptedServer::Capture(const std::vector<int16_t>& samples) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (TCapture* c : std::vector<TCapture*>(captures_))
    if (Holds(captures_, c) && !c->events.Captured(samples.data(), samples.size())) c->Stop();
}

std::vector<int16_t> TScriptedServer::Heard() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heard_;
}

int TScriptedServer::Streams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(plays_.size() + captures_.size());
}

class TScriptedSound final : public TSoundBackend {
 public:
  explicit TScriptedSound(std::shared_ptr<TScriptedServer> server) : server_(std::move(server)) {}

  void lock() override { server_->mutex_.lock(); }
  void unlock() override { server_->mutex_.unlock(); }
  uint32_t Connect() override { return server_->reachable ? 0 : MCIERR_HARDWARE; }
  bool CanPlay(uint32_t rate, uint8_t channels) const override {
    return rate > 0 && rate <= 384000 && channels > 0 && channels <= 32;
  }
  TTime Now() const override { return server_->now_; }
  std::unique_ptr<TTimer> NewTimer(std::function<void()> fire) override {
    return std::make_unique<TScriptedServer::TTimerEntry>(*server_, std::move(fire));
  }
  std::unique_ptr<TPlayStream> NewPlay(uint32_t rate, uint8_t channels, TPlayEvents& events) override {
    return std::make_unique<TScriptedServer::TPlay>(*server_, rate, channels, events);
  }
  std::unique_ptr<TRecordStream> NewRecord(TRecordEvents& events) override {
    return std::make_unique<TScriptedServer::TCapture>(*server_, events);
  }

 private:
  std::shared_ptr<TScriptedServer> server_;
};

std::unique_ptr<TSoundBackend> CreateScriptedSoundBackend(std::shared_ptr<TScriptedServer> server) {
  return std::make_unique<TScriptedSound>(std::move(server));
}
