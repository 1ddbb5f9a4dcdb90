// TMci over a PulseAudio threaded main loop. Every device lives in one table guarded by the
// main loop's lock; the GUI thread takes that lock only for short, non-blocking calls (a closed
// device is freed after the lock is let go), and every wait for the server (drain, the output
// latency, recording) happens in callbacks on the main loop's thread, which posts the
// notifications. A play's write callback decodes from the open file what the server asks for.
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/mci.h"
#include "platform/mci_parse.h"
#include "platform/notifywindow.h"
#include "platform/soundfile.h"

using namespace mci;

namespace {

using soundfile::kMaxSeconds;
using soundfile::kRecordRate;
constexpr pa_usec_t kPlayLatency = 50 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kPlayMinRequest = 10 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kRecordFragment = 20 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kFirstConnectTimeout = 1500 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kLaterConnectTimeout = 200 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kRecordStartTimeout = 500 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kStallTimeout = 2 * PA_USEC_PER_SEC;  // a play the server does not move on fails

// One line on standard error for each failure of the server or of a stream.
void Say(const std::string& what) { std::fprintf(stderr, "quorvel: sound server: %s\n", what.c_str()); }

class TLoopLock {
 public:
  explicit TLoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~TLoopLock() { pa_threaded_mainloop_unlock(loop_); }
  TLoopLock(const TLoopLock&) = delete;
  TLoopLock& operator=(const TLoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

struct TLoopDeleter {
  void operator()(pa_threaded_mainloop* m) const {
    pa_threaded_mainloop_stop(m);  // joins the loop's thread
    pa_threaded_mainloop_free(m);
  }
};
struct TContextDeleter {
  void operator()(pa_context* c) const {
    pa_context_set_state_callback(c, nullptr, nullptr);
    pa_context_disconnect(c);
    pa_context_unref(c);
  }
};
// A stream that is on the server (ready) is disconnected, which removes it there; one still
// connecting cannot be yet, and goes to Impl::Retire instead.
struct TStreamDeleter {
  void operator()(pa_stream* s) const {
    pa_stream_set_state_callback(s, nullptr, nullptr);
    pa_stream_set_write_callback(s, nullptr, nullptr);
    pa_stream_set_read_callback(s, nullptr, nullptr);
    pa_stream_set_latency_update_callback(s, nullptr, nullptr);
    if (pa_stream_get_state(s) == PA_STREAM_READY &&
        pa_context_get_state(pa_stream_get_context(s)) == PA_CONTEXT_READY)
      pa_stream_disconnect(s);
    pa_stream_unref(s);
  }
};
struct TOperationDeleter {
  void operator()(pa_operation* o) const {
    pa_operation_cancel(o);
    pa_operation_unref(o);
  }
};

using TLoopPtr = std::unique_ptr<pa_threaded_mainloop, TLoopDeleter>;
using TContextPtr = std::unique_ptr<pa_context, TContextDeleter>;
using TStreamPtr = std::unique_ptr<pa_stream, TStreamDeleter>;
using TOperationPtr = std::unique_ptr<pa_operation, TOperationDeleter>;

}  // namespace

struct TMci::Impl {
  struct TDevice {
    Impl* owner = nullptr;
    uint32_t id = 0;
    bool recorder = false;
    // Playback.
    std::string path;
    soundfile::TSoundReader sound;  // read on the loop's thread as the server asks
    pa_sample_spec spec{};
    bool ended = false;  // the last sample has been handed to the stream
    bool draining = false;
    TStreamPtr play;
    TOperationPtr operation;
    pa_time_event* tail = nullptr;
    pa_time_event* watchdog = nullptr;
    pa_usec_t progress = 0;           // when the server last moved the play on
    TNotifyWindow* notify = nullptr;  // set while a notify play is due its notification
    // Recording.
    TStreamPtr record;
    std::vector<int16_t> recorded;
    size_t limit = 0;
  };

  TLoopPtr loop;
  TContextPtr context;
  bool triedConnect = false;
  bool connected = false;        // the context has been ready
  bool saidUnreachable = false;  // "cannot connect" said since the server was last reached
  std::map<std::string, std::unique_ptr<TDevice>> devices;  // by lower-cased alias
  std::set<pa_stream*> retired;  // ended while still connecting: disconnected once they are ready
  uint32_t nextId = 1;

  ~Impl() {
    if (!loop) return;
    std::map<std::string, std::unique_ptr<TDevice>> gone;  // their files and buffers, freed last
    {
      TLoopLock lock(loop.get());
      for (auto& [alias, d] : devices) {
        d->notify = nullptr;
        EndPlay(*d);
        Retire(d->record);
      }
      gone.swap(devices);
      for (pa_stream* s : retired) TStreamDeleter{}(s);
      retired.clear();
      context.reset();
    }
    loop.reset();
  }

  pa_mainloop_api* Api() const { return pa_threaded_mainloop_get_api(loop.get()); }

  std::string Reason() const { return context ? pa_strerror(pa_context_errno(context.get())) : "no connection"; }

  static void Post(TDevice& d, uint32_t flag) {
    if (d.notify == nullptr) return;
    d.notify->PostMessage(MM_MCINOTIFY, flag, static_cast<int32_t>(d.id));
    d.notify = nullptr;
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
    pa_stream_set_state_callback(s, &Impl::OnRetiredState, this);
    retired.insert(s);
  }

  static void OnRetiredState(pa_stream* s, void* data) {
    auto* self = static_cast<Impl*>(data);
    if (pa_stream_get_state(s) == PA_STREAM_CREATING) return;
    self->retired.erase(s);
    TStreamDeleter{}(s);  // ready: disconnected now; failed: freed
  }

  void FreeTimer(pa_time_event*& e) {
    if (e == nullptr) return;
    Api()->time_free(e);
    e = nullptr;
  }

  // Releases what a play holds; posts nothing.
  void EndPlay(TDevice& d) {
    FreeTimer(d.tail);
    FreeTimer(d.watchdog);
    d.operation.reset();
    Retire(d.play);
    d.ended = false;
    d.draining = false;
  }

  // With the lock held: waits for done() (woken by the loop's signal) at most `timeout`;
  // gives done().
  template <class F>
  bool WaitUntil(pa_usec_t timeout, F done) {
    struct TExpiry {
      pa_threaded_mainloop* loop;
      bool passed = false;
    } expiry{loop.get()};
    pa_time_event* timer = pa_context_rttime_new(
        context.get(), pa_rtclock_now() + timeout,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
          auto* t = static_cast<TExpiry*>(data);
          t->passed = true;
          pa_threaded_mainloop_signal(t->loop, 0);
        },
        &expiry);
    while (!done() && !expiry.passed && timer != nullptr) pa_threaded_mainloop_wait(loop.get());
    if (timer != nullptr) Api()->time_free(timer);
    return done();
  }

  // Without the lock held (the wait must release it). 0 when the context is ready.
  uint32_t Connect() {
    if (!loop) {
      loop.reset(pa_threaded_mainloop_new());
      if (!loop) return MCIERR_OUT_OF_MEMORY;
      if (pa_threaded_mainloop_start(loop.get()) < 0) {
        pa_threaded_mainloop_free(loop.release());
        return MCIERR_HARDWARE;
      }
    }
    TLoopLock lock(loop.get());
    if (context && pa_context_get_state(context.get()) == PA_CONTEXT_READY) return 0;
    context.reset();
    connected = false;
    context.reset(pa_context_new(Api(), "Quorvel"));
    if (!context) return MCIERR_HARDWARE;
    pa_context_set_state_callback(context.get(), &Impl::OnContextState, this);
    const pa_usec_t timeout = triedConnect ? kLaterConnectTimeout : kFirstConnectTimeout;
    triedConnect = true;
    const bool settled = pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
                         WaitUntil(timeout, [this] {
                           const pa_context_state_t state = pa_context_get_state(context.get());
                           return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                         });
    if (pa_context_get_state(context.get()) != PA_CONTEXT_READY) {
      if (!saidUnreachable)
        Say("cannot connect: " + (settled ? Reason() : std::to_string(timeout / PA_USEC_PER_MSEC) + " ms without an answer"));
      saidUnreachable = true;
      context.reset();
      return MCIERR_HARDWARE;
    }
    saidUnreachable = false;
    return 0;
  }

  static void OnContextState(pa_context* c, void* data) {
    auto* self = static_cast<Impl*>(data);
    const pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_READY) self->connected = true;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      const std::string reason = pa_strerror(pa_context_errno(c));
      // The server went away: every play fails, every recording ends with what it holds.
      for (auto& [alias, d] : self->devices) {
        if (d->play) {
          Post(*d, MCI_NOTIFY_FAILURE);
          self->EndPlay(*d);
        }
        self->Retire(d->record);
      }
      if (self->connected) Say("connection lost: " + reason);
      self->connected = false;
    }
    pa_threaded_mainloop_signal(self->loop.get(), 0);
  }

  static void OnPlayFailed(TDevice& d, const std::string& why) {
    Say(why);
    Post(d, MCI_NOTIFY_FAILURE);
    d.owner->EndPlay(d);
  }

  static void OnPlayState(pa_stream* s, void* data) {
    auto* d = static_cast<TDevice*>(data);
    d->progress = pa_rtclock_now();
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(s))) return;
    OnPlayFailed(*d, "playback failed: " + std::string(pa_strerror(pa_context_errno(pa_stream_get_context(s)))));
  }

  static void OnPlayLatency(pa_stream*, void* data) { static_cast<TDevice*>(data)->progress = pa_rtclock_now(); }

  // A play the server has not moved on for kStallTimeout fails: the server is stopped or hung,
  // and the transmitter must not stay keyed with nothing on the air.
  static void OnWatchdog(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void* data) {
    auto* d = static_cast<TDevice*>(data);
    const pa_usec_t due = d->progress + kStallTimeout;
    if (pa_rtclock_now() < due) {
      pa_context_rttime_restart(d->owner->context.get(), e, due);
      return;
    }
    OnPlayFailed(*d, "playback stalled: no answer from the server for 2 s");
  }

  // Decodes what the server asks for straight into the stream's buffer.
  static void OnPlayWrite(pa_stream* s, size_t bytes, void* data) {
    auto* d = static_cast<TDevice*>(data);
    d->progress = pa_rtclock_now();
    const size_t frameSize = pa_frame_size(&d->spec);
    while (!d->ended && bytes >= frameSize) {
      void* buffer = nullptr;
      size_t n = bytes;
      if (pa_stream_begin_write(s, &buffer, &n) < 0 || buffer == nullptr) return OnStreamError(*d, s);
      const size_t frames = std::min(n, bytes) / frameSize;
      const long got = frames == 0 ? 0 : d->sound.Read(static_cast<int16_t*>(buffer), frames);
      if (got <= 0) pa_stream_cancel_write(s);
      if (got < 0) {
        std::fprintf(stderr, "quorvel: sound file: %s: cannot be read any more\n", d->path.c_str());
        Post(*d, MCI_NOTIFY_FAILURE);
        return d->owner->EndPlay(*d);
      }
      if (frames == 0) break;
      d->ended = static_cast<size_t>(got) < frames;
      if (got == 0) break;
      const size_t written = static_cast<size_t>(got) * frameSize;
      if (pa_stream_write(s, buffer, written, nullptr, 0, PA_SEEK_RELATIVE) < 0) return OnStreamError(*d, s);
      bytes -= written;
    }
    if (d->ended && !d->draining) {
      d->draining = true;
      d->operation.reset(pa_stream_drain(s, &Impl::OnDrained, d));
      if (!d->operation) return OnStreamError(*d, s);
    }
  }

  static void OnStreamError(TDevice& d, pa_stream* s) {
    OnPlayFailed(d, "playback failed: " + std::string(pa_strerror(pa_context_errno(pa_stream_get_context(s)))));
  }

  // The stream has handed its last sample to the sink; what the sink still holds is the
  // latency the server reports now.
  static void OnDrained(pa_stream* s, int success, void* data) {
    auto* d = static_cast<TDevice*>(data);
    pa_operation_unref(d->operation.release());
    d->progress = pa_rtclock_now();
    if (!success) return OnStreamError(*d, s);
    d->operation.reset(pa_stream_update_timing_info(s, &Impl::OnTiming, d));
    if (!d->operation) return OnStreamError(*d, s);
  }

  static void OnTiming(pa_stream* s, int success, void* data) {
    auto* d = static_cast<TDevice*>(data);
    pa_operation_unref(d->operation.release());
    d->owner->FreeTimer(d->watchdog);  // the rest is a wait of our own
    pa_usec_t latency = 0;
    int negative = 0;
    if (!success || pa_stream_get_latency(s, &latency, &negative) < 0 || negative) latency = 0;
    d->tail = pa_context_rttime_new(pa_stream_get_context(s), pa_rtclock_now() + latency, &Impl::OnTail, d);
    if (d->tail == nullptr) OnTail(nullptr, nullptr, nullptr, d);
  }

  static void OnTail(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    auto* d = static_cast<TDevice*>(data);
    Post(*d, MCI_NOTIFY_SUCCESSFUL);
    d->owner->EndPlay(*d);
  }

  static void OnRecordState(pa_stream* s, void* data) {
    auto* d = static_cast<TDevice*>(data);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
      Say("recording failed: " + std::string(pa_strerror(pa_context_errno(pa_stream_get_context(s)))));
      d->record.reset();
    }
    pa_threaded_mainloop_signal(d->owner->loop.get(), 0);
  }

  static void OnRecordRead(pa_stream* s, size_t, void* data) {
    auto* d = static_cast<TDevice*>(data);
    while (pa_stream_readable_size(s) > 0) {
      const void* bytes = nullptr;
      size_t n = 0;
      if (pa_stream_peek(s, &bytes, &n) < 0 || n == 0) break;
      const size_t frames = std::min(n / sizeof(int16_t), d->limit - d->recorded.size());
      if (bytes == nullptr) {
        d->recorded.insert(d->recorded.end(), frames, 0);  // a hole: silence
      } else {
        const auto* from = static_cast<const int16_t*>(bytes);
        d->recorded.insert(d->recorded.end(), from, from + frames);
      }
      pa_stream_drop(s);
      if (d->recorded.size() >= d->limit) {
        d->record.reset();  // the context keeps the stream alive until this callback returns
        return;
      }
    }
  }

  TDevice* Find(const std::string& alias) {
    auto it = devices.find(alias);
    return it == devices.end() ? nullptr : it->second.get();
  }

  uint32_t Open(const TCommand& c) {
    {
      if (loop) {
        TLoopLock lock(loop.get());
        if (Find(c.alias)) return MCIERR_DUPLICATE_ALIAS;
      }
    }
    auto d = std::make_unique<TDevice>();
    d->owner = this;
    d->recorder = c.verb == TVerb::OpenNew;
    if (!d->recorder) {
      if (const uint32_t e = d->sound.Open(c.element)) return e;
      d->path = c.element;
      d->spec = {PA_SAMPLE_S16NE, d->sound.rate(), d->sound.channels()};
      if (!pa_sample_spec_valid(&d->spec)) return MCIERR_INVALID_FILE;
    }
    if (const uint32_t e = Connect()) return e;
    TLoopLock lock(loop.get());
    if (Find(c.alias)) return MCIERR_DUPLICATE_ALIAS;
    d->id = nextId++;
    if (nextId > INT32_MAX) nextId = 1;
    devices.emplace(c.alias, std::move(d));
    return 0;
  }

  // With the lock held.
  uint32_t Play(TDevice& d, TNotifyWindow* notify) {
    if (d.recorder) return MCIERR_UNSUPPORTED_FUNCTION;
    Post(d, MCI_NOTIFY_SUPERSEDED);
    EndPlay(d);
    if (!d.sound.Rewind()) return MCIERR_INVALID_FILE;
    if (!context || pa_context_get_state(context.get()) != PA_CONTEXT_READY) return MCIERR_HARDWARE;
    d.play.reset(pa_stream_new(context.get(), "Quorvel message", &d.spec, nullptr));
    if (!d.play) return MCIERR_HARDWARE;
    pa_stream_set_state_callback(d.play.get(), &Impl::OnPlayState, &d);
    pa_stream_set_write_callback(d.play.get(), &Impl::OnPlayWrite, &d);
    pa_stream_set_latency_update_callback(d.play.get(), &Impl::OnPlayLatency, &d);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kPlayLatency, &d.spec));
    attr.prebuf = static_cast<uint32_t>(-1);  // as much as tlength: written at once
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kPlayMinRequest, &d.spec));
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(d.play.get(), nullptr, &attr, flags, nullptr, nullptr) < 0) {
      Say("playback failed: " + Reason());
      EndPlay(d);
      return MCIERR_HARDWARE;
    }
    d.progress = pa_rtclock_now();
    d.watchdog = pa_context_rttime_new(context.get(), d.progress + kStallTimeout, &Impl::OnWatchdog, &d);
    d.notify = notify;
    return 0;
  }

  // With the lock held. Returns once the capture stream is on the server, or refuses.
  uint32_t Record(TDevice& d, const TCommand& c) {
    if (!d.recorder) return MCIERR_UNSUPPORTED_FUNCTION;
    Retire(d.record);
    d.recorded.clear();
    const uint64_t ms = c.hasTo ? std::min<uint64_t>(c.to, kMaxSeconds * 1000ull) : kMaxSeconds * 1000ull;
    d.limit = static_cast<size_t>(ms * kRecordRate / 1000);
    if (d.limit == 0) return 0;
    if (!context || pa_context_get_state(context.get()) != PA_CONTEXT_READY) return MCIERR_HARDWARE;
    try {
      d.recorded.reserve(d.limit);
    } catch (const std::bad_alloc&) {
      return MCIERR_OUT_OF_MEMORY;
    }
    const pa_sample_spec spec{PA_SAMPLE_S16NE, kRecordRate, 1};
    d.record.reset(pa_stream_new(context.get(), "Quorvel recording", &spec, nullptr));
    if (!d.record) return MCIERR_HARDWARE;
    pa_stream_set_state_callback(d.record.get(), &Impl::OnRecordState, &d);
    pa_stream_set_read_callback(d.record.get(), &Impl::OnRecordRead, &d);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kRecordFragment, &spec));
    if (pa_stream_connect_record(d.record.get(), nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
      Say("recording failed: " + Reason());
      d.record.reset();
      return MCIERR_WAVE_INPUTSUNSUITABLE;
    }
    // A source that is missing or refuses shows within milliseconds; a server that does not
    // answer at all is given up on after a short wait.
    const bool settled = WaitUntil(kRecordStartTimeout, [&d] {
      return !d.record || pa_stream_get_state(d.record.get()) != PA_STREAM_CREATING;
    });
    if (d.record && pa_stream_get_state(d.record.get()) == PA_STREAM_READY) return 0;
    if (!settled) Say("recording did not start: no answer from the server for 0.5 s");
    Retire(d.record);  // a failed stream has said why already
    return settled ? MCIERR_WAVE_INPUTSUNSUITABLE : MCIERR_HARDWARE;
  }

  uint32_t Send(const std::string& text, TNotifyWindow* callback) {
    const TParsed parsed = ParseCommand(text);
    if (parsed.error != 0) return parsed.error;
    const TCommand& c = parsed.command;
    if (c.verb == TVerb::Open || c.verb == TVerb::OpenNew) return Open(c);
    if (c.notify && callback == nullptr) return MCIERR_NO_WINDOW;
    if (!loop) return MCIERR_INVALID_DEVICE_NAME;
    if (c.verb == TVerb::Play || c.verb == TVerb::Record) {
      bool known;
      {
        TLoopLock lock(loop.get());
        known = Find(c.alias) != nullptr;
      }
      if (!known) return MCIERR_INVALID_DEVICE_NAME;
      // A server lost since the open: try once more, briefly.
      Connect();
    }
    std::vector<int16_t> recording;
    std::unique_ptr<TDevice> closed;  // freed outside the lock
    {
      TLoopLock lock(loop.get());
      TDevice* d = Find(c.alias);
      if (d == nullptr) return MCIERR_INVALID_DEVICE_NAME;
      switch (c.verb) {
        case TVerb::Play:
          return Play(*d, c.notify ? callback : nullptr);
        case TVerb::Record:
          return Record(*d, c);
        case TVerb::Stop:
          Post(*d, MCI_NOTIFY_ABORTED);
          EndPlay(*d);
          Retire(d->record);
          return 0;
        case TVerb::Close: {
          Post(*d, MCI_NOTIFY_ABORTED);
          EndPlay(*d);
          Retire(d->record);
          auto it = devices.find(c.alias);
          closed = std::move(it->second);
          devices.erase(it);
          break;
        }
        case TVerb::Save:
          if (!d->recorder) return MCIERR_UNSUPPORTED_FUNCTION;
          // Nothing recorded: keep whatever file is there rather than empty it.
          if (d->recorded.empty()) return MCIERR_NONAPPLICABLE_FUNCTION;
          recording = d->recorded;
          break;
        default:
          return MCIERR_INTERNAL;
      }
    }
    if (closed) return 0;
    return soundfile::SaveWav(c.element, recording);  // outside the lock: the loop runs on meanwhile
  }
};

TMci::TMci() : impl_(std::make_unique<Impl>()) {}
TMci::~TMci() = default;

uint32_t TMci::mciSendStringA(const std::string& command, char* returnString, unsigned returnLength,
                              TNotifyWindow* callback) {
  if (returnString != nullptr && returnLength > 0) returnString[0] = '\0';
  try {
    return impl_->Send(command, callback);
  } catch (const std::bad_alloc&) {
    return MCIERR_OUT_OF_MEMORY;
  } catch (...) {
    return MCIERR_INTERNAL;
  }
}
