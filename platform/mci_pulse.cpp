// The MCI layer's sound backend over PulseAudio: one connection (platform/pulse.h) whose loop
// lock is the backend's lock, a playback stream for each play that decodes what the server asks
// for straight into the stream's buffer, and a capture stream for each recording. Every wait for
// the server (drain, the output latency, the server moving a play on) happens in callbacks on the
// loop's thread; the GUI thread waits only to connect and for a capture to start. A stream that
// ends while it is still connecting is retired: disconnected as soon as the server has it.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/diagnostic.h"
#include "platform/mci.h"
#include "platform/mci_backend.h"
#include "platform/pulse.h"
#include "platform/soundfile.h"

using namespace mci;
using pulse::TConnection;
using pulse::TOperationPtr;
using pulse::TStreamDeleter;
using pulse::TStreamPtr;

namespace {

constexpr pa_usec_t kPlayLatency = 50 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kPlayMinRequest = 10 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kRecordFragment = 20 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kFirstConnectTimeout = 1500 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kLaterConnectTimeout = 200 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kRecordStartTimeout = 500 * PA_USEC_PER_MSEC;

// One line on standard error for each failure of the server or of a stream.
void Say(const std::string& what) { Diagnostic("sound server: " + what); }

class TPulseSound;

// A time event on the loop, made at its first start.
class TPulseTimer final : public TTimer {
 public:
  TPulseTimer(TConnection& connection, std::function<void()> fire) : connection_(connection), fire_(std::move(fire)) {}
  ~TPulseTimer() override { Cancel(); }
  // Without a context (the server lost) it does not run.
  void Start(TTime when) override {
    pa_context* c = connection_.context();
    if (c == nullptr) return Cancel();
    const auto at = static_cast<pa_usec_t>(when.count());
    if (event_ != nullptr)
      pa_context_rttime_restart(c, event_, at);
    else
      event_ = pa_context_rttime_new(c, at, &TPulseTimer::OnTime, this);
  }
  void Cancel() override {
    if (event_ == nullptr) return;
    connection_.Api()->time_free(event_);
    event_ = nullptr;
  }
  bool Started() const { return event_ != nullptr; }

 private:
  static void OnTime(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    static_cast<TPulseTimer*>(data)->fire_();
  }

  TConnection& connection_;
  std::function<void()> fire_;
  pa_time_event* event_ = nullptr;
};

class TPulsePlay final : public TPlayStream {
 public:
  TPulsePlay(TPulseSound& sound, uint32_t rate, uint8_t channels, TPlayEvents& events);
  ~TPulsePlay() override { Stop(); }
  uint32_t Start() override;
  void Stop() override;
  // Stops the play and tells the rules that it is over; nothing of this object may be touched
  // after it.
  void End(bool ok);

 private:
  static void OnState(pa_stream* s, void* data);
  static void OnLatency(pa_stream*, void* data);
  static void OnWrite(pa_stream* s, size_t bytes, void* data);
  static void OnDrained(pa_stream* s, int success, void* data);
  static void OnTiming(pa_stream* s, int success, void* data);
  void Failed(pa_stream* s);

  TPulseSound& sound_;
  pa_sample_spec spec_;
  TPlayEvents& events_;
  TStreamPtr stream_;
  TOperationPtr operation_;
  TPulseTimer tail_;
  bool ended_ = false;  // the last sample has been handed to the stream
  bool draining_ = false;
};

class TPulseRecord final : public TRecordStream {
 public:
  TPulseRecord(TPulseSound& sound, TRecordEvents& events) : sound_(sound), events_(events) {}
  ~TPulseRecord() override { Stop(); }
  uint32_t Start() override;
  void Stop() override;

 private:
  static void OnState(pa_stream* s, void* data);
  static void OnRead(pa_stream* s, size_t, void* data);

  TPulseSound& sound_;
  TRecordEvents& events_;
  TStreamPtr stream_;
};

class TPulseSound final : public TSoundBackend {
 public:
  TPulseSound()
      : connection("Quorvel", [this](bool wasReady, const std::string& reason) { OnFailed(wasReady, reason); }) {}

  // The rules have let go of every stream and timer by now. The context goes here, while the
  // sets its failure would walk still stand.
  ~TPulseSound() override {
    std::lock_guard<TConnection> lock(connection);
    for (pa_stream* s : retired) TStreamDeleter{}(s);
    retired.clear();
    connection.Disconnect();
  }

  void lock() override { connection.lock(); }
  void unlock() override { connection.unlock(); }

  uint32_t Connect() override {
    {
      std::lock_guard<TConnection> lock(connection);
      if (connection.Ready()) return 0;
    }
    const pa_usec_t timeout = triedConnect ? kLaterConnectTimeout : kFirstConnectTimeout;
    triedConnect = true;
    std::string reason;
    switch (connection.Connect(timeout, &reason)) {
      case TConnection::TResult::kReady:
        saidUnreachable = false;
        return 0;
      case TConnection::TResult::kNoMemory:
        return MCIERR_OUT_OF_MEMORY;
      case TConnection::TResult::kNoThread:
        return MCIERR_HARDWARE;
      case TConnection::TResult::kUnreachable:
        if (!saidUnreachable) Say("cannot connect: " + reason);
        saidUnreachable = true;
        return MCIERR_HARDWARE;
    }
    return MCIERR_HARDWARE;
  }

  bool CanPlay(uint32_t rate, uint8_t channels) const override {
    const pa_sample_spec spec{PA_SAMPLE_S16NE, rate, channels};
    return pa_sample_spec_valid(&spec) != 0;
  }

  TTime Now() const override { return TTime(pa_rtclock_now()); }

  std::unique_ptr<TTimer> NewTimer(std::function<void()> fire) override {
    return std::make_unique<TPulseTimer>(connection, std::move(fire));
  }
  std::unique_ptr<TPlayStream> NewPlay(uint32_t rate, uint8_t channels, TPlayEvents& events) override {
    return std::make_unique<TPulsePlay>(*this, rate, channels, events);
  }
  std::unique_ptr<TRecordStream> NewRecord(TRecordEvents& events) override {
    return std::make_unique<TPulseRecord>(*this, events);
  }

  // Lets go of a stream so that nothing of it stays on the server.
  void Retire(TStreamPtr& stream) {
    pa_stream* s = stream.release();
    if (s == nullptr) return;
    if (pa_stream_get_state(s) != PA_STREAM_CREATING) {
      TStreamDeleter{}(s);
      return;
    }
    pa_stream_set_write_callback(s, nullptr, nullptr);
    pa_stream_set_read_callback(s, nullptr, nullptr);
    pa_stream_set_latency_update_callback(s, nullptr, nullptr);
    pa_stream_set_state_callback(s, &TPulseSound::OnRetiredState, this);
    retired.insert(s);
  }

  TConnection connection;
  std::set<TPulsePlay*> playing;  // with a stream
  std::set<TPulseRecord*> recording;

 private:
  static void OnRetiredState(pa_stream* s, void* data) {
    auto* self = static_cast<TPulseSound*>(data);
    if (pa_stream_get_state(s) == PA_STREAM_CREATING) return;
    self->retired.erase(s);
    TStreamDeleter{}(s);  // ready: disconnected now; failed: freed
  }

  // The server went away: every play fails, every recording ends with what it holds.
  void OnFailed(bool wasReady, const std::string& reason) {
    for (TPulsePlay* p : std::vector<TPulsePlay*>(playing.begin(), playing.end()))
      if (playing.count(p) != 0) p->End(false);
    for (TPulseRecord* r : std::vector<TPulseRecord*>(recording.begin(), recording.end())) r->Stop();
    if (wasReady) Say("connection lost: " + reason);
  }

  bool triedConnect = false;
  bool saidUnreachable = false;  // "cannot connect" said since the server was last reached
  std::set<pa_stream*> retired;  // ended while still connecting: disconnected once they are ready
};

TPulsePlay::TPulsePlay(TPulseSound& sound, uint32_t rate, uint8_t channels, TPlayEvents& events)
    : sound_(sound), spec_{PA_SAMPLE_S16NE, rate, channels}, events_(events), tail_(sound.connection, [this] {
        End(true);
      }) {}

uint32_t TPulsePlay::Start() {
  Stop();
  TConnection& connection = sound_.connection;
  if (!connection.Ready()) return MCIERR_HARDWARE;
  stream_.reset(pa_stream_new(connection.context(), "Quorvel message", &spec_, nullptr));
  if (!stream_) return MCIERR_HARDWARE;
  sound_.playing.insert(this);
  pa_stream_set_state_callback(stream_.get(), &TPulsePlay::OnState, this);
  pa_stream_set_write_callback(stream_.get(), &TPulsePlay::OnWrite, this);
  pa_stream_set_latency_update_callback(stream_.get(), &TPulsePlay::OnLatency, this);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kPlayLatency, &spec_));
  attr.prebuf = static_cast<uint32_t>(-1);  // as much as tlength: written at once
  attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kPlayMinRequest, &spec_));
  attr.fragsize = static_cast<uint32_t>(-1);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_playback(stream_.get(), nullptr, &attr, flags, nullptr, nullptr) < 0) {
    Say("playback failed: " + connection.Reason());
    Stop();
    return MCIERR_HARDWARE;
  }
  return 0;
}

void TPulsePlay::Stop() {
  tail_.Cancel();
  operation_.reset();
  sound_.Retire(stream_);
  sound_.playing.erase(this);
  ended_ = false;
  draining_ = false;
}

void TPulsePlay::End(bool ok) {
  Stop();
  events_.Ended(ok);
}

void TPulsePlay::Failed(pa_stream* s) {
  Say("playback failed: " + std::string(pa_strerror(pa_context_errno(pa_stream_get_context(s)))));
  End(false);
}

void TPulsePlay::OnState(pa_stream* s, void* data) {
  auto* p = static_cast<TPulsePlay*>(data);
  p->events_.Moved();
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(s))) return;
  p->Failed(s);
}

void TPulsePlay::OnLatency(pa_stream*, void* data) { static_cast<TPulsePlay*>(data)->events_.Moved(); }

void TPulsePlay::OnWrite(pa_stream* s, size_t bytes, void* data) {
  auto* p = static_cast<TPulsePlay*>(data);
  p->events_.Moved();
  const size_t frameSize = pa_frame_size(&p->spec_);
  while (!p->ended_ && bytes >= frameSize) {
    void* buffer = nullptr;
    size_t n = bytes;
    if (pa_stream_begin_write(s, &buffer, &n) < 0 || buffer == nullptr) return p->Failed(s);
    const size_t frames = std::min(n, bytes) / frameSize;
    const long got = frames == 0 ? 0 : p->events_.Read(static_cast<int16_t*>(buffer), frames);
    if (got <= 0) pa_stream_cancel_write(s);
    if (got < 0) return p->End(false);  // the rules have said why
    if (frames == 0) break;
    p->ended_ = static_cast<size_t>(got) < frames;
    if (got == 0) break;
    const size_t written = static_cast<size_t>(got) * frameSize;
    if (pa_stream_write(s, buffer, written, nullptr, 0, PA_SEEK_RELATIVE) < 0) return p->Failed(s);
    bytes -= written;
  }
  if (p->ended_ && !p->draining_) {
    p->draining_ = true;
    p->operation_.reset(pa_stream_drain(s, &TPulsePlay::OnDrained, p));
    if (!p->operation_) return p->Failed(s);
  }
}

// The stream has handed its last sample to the sink; what the sink still holds is the latency
// the server reports now.
void TPulsePlay::OnDrained(pa_stream* s, int success, void* data) {
  auto* p = static_cast<TPulsePlay*>(data);
  pa_operation_unref(p->operation_.release());
  p->events_.Moved();
  if (!success) return p->Failed(s);
  p->operation_.reset(pa_stream_update_timing_info(s, &TPulsePlay::OnTiming, p));
  if (!p->operation_) return p->Failed(s);
}

void TPulsePlay::OnTiming(pa_stream* s, int success, void* data) {
  auto* p = static_cast<TPulsePlay*>(data);
  pa_operation_unref(p->operation_.release());
  p->events_.Drained();
  pa_usec_t latency = 0;
  int negative = 0;
  if (!success || pa_stream_get_latency(s, &latency, &negative) < 0 || negative) latency = 0;
  p->tail_.Start(TTime(pa_rtclock_now() + latency));
  if (!p->tail_.Started()) p->End(true);
}

uint32_t TPulseRecord::Start() {
  Stop();
  TConnection& connection = sound_.connection;
  if (!connection.Ready()) return MCIERR_HARDWARE;
  const pa_sample_spec spec{PA_SAMPLE_S16NE, soundfile::kRecordRate, 1};
  stream_.reset(pa_stream_new(connection.context(), "Quorvel recording", &spec, nullptr));
  if (!stream_) return MCIERR_HARDWARE;
  sound_.recording.insert(this);
  pa_stream_set_state_callback(stream_.get(), &TPulseRecord::OnState, this);
  pa_stream_set_read_callback(stream_.get(), &TPulseRecord::OnRead, this);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kRecordFragment, &spec));
  if (pa_stream_connect_record(stream_.get(), nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
    Say("recording failed: " + connection.Reason());
    Stop();
    return MCIERR_WAVE_INPUTSUNSUITABLE;
  }
  // A source that is missing or refuses shows within milliseconds; a server that does not
  // answer at all is given up on after a short wait.
  const bool settled = connection.WaitUntil(
      kRecordStartTimeout, [this] { return !stream_ || pa_stream_get_state(stream_.get()) != PA_STREAM_CREATING; });
  if (stream_ && pa_stream_get_state(stream_.get()) == PA_STREAM_READY) return 0;
  if (!settled) Say("recording did not start: no answer from the server for 0.5 s");
  Stop();  // a failed stream has said why already
  return settled ? MCIERR_WAVE_INPUTSUNSUITABLE : MCIERR_HARDWARE;
}

void TPulseRecord::Stop() {
  sound_.Retire(stream_);
  sound_.recording.erase(this);
}

void TPulseRecord::OnState(pa_stream* s, void* data) {
  auto* r = static_cast<TPulseRecord*>(data);
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
    Say("recording failed: " + std::string(pa_strerror(pa_context_errno(pa_stream_get_context(s)))));
    r->stream_.reset();
    r->sound_.recording.erase(r);
  }
  r->sound_.connection.Signal();
}

void TPulseRecord::OnRead(pa_stream* s, size_t, void* data) {
  auto* r = static_cast<TPulseRecord*>(data);
  while (pa_stream_readable_size(s) > 0) {
    const void* bytes = nullptr;
    size_t n = 0;
    if (pa_stream_peek(s, &bytes, &n) < 0 || n == 0) break;
    const bool more = r->events_.Captured(static_cast<const int16_t*>(bytes), n / sizeof(int16_t));
    pa_stream_drop(s);
    if (!more) return r->Stop();  // the context keeps the stream alive until this callback returns
  }
}

}  // namespace

std::unique_ptr<TSoundBackend> mci::CreatePulseSoundBackend() { return std::make_unique<TPulseSound>(); }
