// TMci over a PulseAudio threaded main loop. Every device lives in one table guarded by the
// main loop's lock; the GUI thread takes that lock only for short, non-blocking calls, and
// every wait for the server (drain, the output latency, recording) happens in callbacks on
// the main loop's thread, which posts the notifications.
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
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
struct TStreamDeleter {
  void operator()(pa_stream* s) const {
    pa_stream_set_state_callback(s, nullptr, nullptr);
    pa_stream_set_write_callback(s, nullptr, nullptr);
    pa_stream_set_read_callback(s, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(s))) pa_stream_disconnect(s);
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
    pa_sample_spec spec{};
    std::vector<int16_t> sound;
    size_t written = 0;  // bytes handed to the stream
    bool draining = false;
    TStreamPtr play;
    TOperationPtr operation;
    pa_time_event* tail = nullptr;
    TNotifyWindow* notify = nullptr;  // set while a notify play is due its notification
    // Recording.
    TStreamPtr record;
    std::vector<int16_t> recorded;
    size_t limit = 0;
  };

  TLoopPtr loop;
  TContextPtr context;
  bool triedConnect = false;
  std::map<std::string, std::unique_ptr<TDevice>> devices;  // by lower-cased alias
  uint32_t nextId = 1;

  ~Impl() {
    if (!loop) return;
    {
      TLoopLock lock(loop.get());
      for (auto& [alias, d] : devices) {
        d->notify = nullptr;
        EndPlay(*d);
        d->record.reset();
      }
      devices.clear();
      context.reset();
    }
    loop.reset();
  }

  pa_mainloop_api* Api() const { return pa_threaded_mainloop_get_api(loop.get()); }

  static void Post(TDevice& d, uint32_t flag) {
    if (d.notify == nullptr) return;
    d.notify->PostMessage(MM_MCINOTIFY, flag, static_cast<int32_t>(d.id));
    d.notify = nullptr;
  }

  // Releases what a play holds; posts nothing.
  void EndPlay(TDevice& d) {
    if (d.tail != nullptr) {
      Api()->time_free(d.tail);
      d.tail = nullptr;
    }
    d.operation.reset();
    d.play.reset();
    d.written = 0;
    d.draining = false;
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
    context.reset(pa_context_new(Api(), "Quorvel"));
    if (!context) return MCIERR_HARDWARE;
    pa_context_set_state_callback(context.get(), &Impl::OnContextState, this);
    const pa_usec_t timeout = triedConnect ? kLaterConnectTimeout : kFirstConnectTimeout;
    triedConnect = true;
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      context.reset();
      return MCIERR_HARDWARE;
    }
    struct TTimeout {
      pa_threaded_mainloop* loop;
      bool passed = false;
    } expiry{loop.get()};
    pa_time_event* timer = pa_context_rttime_new(
        context.get(), pa_rtclock_now() + timeout,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
          auto* t = static_cast<TTimeout*>(data);
          t->passed = true;
          pa_threaded_mainloop_signal(t->loop, 0);
        },
        &expiry);
    pa_context_state_t state;
    while ((state = pa_context_get_state(context.get())) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state) &&
           !expiry.passed && timer != nullptr)
      pa_threaded_mainloop_wait(loop.get());
    if (timer != nullptr) Api()->time_free(timer);
    if (state != PA_CONTEXT_READY) {
      context.reset();
      return MCIERR_HARDWARE;
    }
    return 0;
  }

  static void OnContextState(pa_context* c, void* data) {
    auto* self = static_cast<Impl*>(data);
    const pa_context_state_t state = pa_context_get_state(c);
    if (!PA_CONTEXT_IS_GOOD(state)) {
      // The server went away: every play fails, every recording ends with what it holds.
      for (auto& [alias, d] : self->devices) {
        if (d->play) {
          Post(*d, MCI_NOTIFY_FAILURE);
          self->EndPlay(*d);
        }
        d->record.reset();
      }
    }
    pa_threaded_mainloop_signal(self->loop.get(), 0);
  }

  static void OnPlayState(pa_stream* s, void* data) {
    auto* d = static_cast<TDevice*>(data);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(s))) return;
    Post(*d, MCI_NOTIFY_FAILURE);
    d->owner->EndPlay(*d);
  }

  static void OnPlayWrite(pa_stream* s, size_t bytes, void* data) {
    auto* d = static_cast<TDevice*>(data);
    const size_t total = d->sound.size() * sizeof(int16_t);
    const size_t n = std::min(bytes, total - d->written);
    if (n > 0) {
      const auto* from = reinterpret_cast<const uint8_t*>(d->sound.data()) + d->written;
      if (pa_stream_write(s, from, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return OnPlayFailed(*d);
      d->written += n;
    }
    if (d->written == total && !d->draining) {
      d->draining = true;
      d->operation.reset(pa_stream_drain(s, &Impl::OnDrained, d));
      if (!d->operation) return OnPlayFailed(*d);
    }
  }

  static void OnPlayFailed(TDevice& d) {
    Post(d, MCI_NOTIFY_FAILURE);
    d.owner->EndPlay(d);
  }

  // The stream has handed its last sample to the sink; what the sink still holds is the
  // latency the server reports now.
  static void OnDrained(pa_stream* s, int success, void* data) {
    auto* d = static_cast<TDevice*>(data);
    pa_operation_unref(d->operation.release());
    if (!success) return OnPlayFailed(*d);
    d->operation.reset(pa_stream_update_timing_info(s, &Impl::OnTiming, d));
    if (!d->operation) return OnPlayFailed(*d);
  }

  static void OnTiming(pa_stream* s, int success, void* data) {
    auto* d = static_cast<TDevice*>(data);
    pa_operation_unref(d->operation.release());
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
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) d->record.reset();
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
      soundfile::TSound sound;
      if (const uint32_t e = soundfile::Decode(c.element, sound)) return e;
      d->spec = {PA_SAMPLE_S16NE, sound.rate, sound.channels};
      if (!pa_sample_spec_valid(&d->spec)) return MCIERR_INVALID_FILE;
      d->sound = std::move(sound.samples);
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
    if (!context || pa_context_get_state(context.get()) != PA_CONTEXT_READY) return MCIERR_HARDWARE;
    d.play.reset(pa_stream_new(context.get(), "Quorvel message", &d.spec, nullptr));
    if (!d.play) return MCIERR_HARDWARE;
    pa_stream_set_state_callback(d.play.get(), &Impl::OnPlayState, &d);
    pa_stream_set_write_callback(d.play.get(), &Impl::OnPlayWrite, &d);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kPlayLatency, &d.spec));
    attr.prebuf = static_cast<uint32_t>(-1);  // as much as tlength: written at once
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kPlayMinRequest, &d.spec));
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(d.play.get(), nullptr, &attr, flags, nullptr, nullptr) < 0) {
      EndPlay(d);
      return MCIERR_HARDWARE;
    }
    d.notify = notify;
    return 0;
  }

  // With the lock held.
  uint32_t Record(TDevice& d, const TCommand& c) {
    if (!d.recorder) return MCIERR_UNSUPPORTED_FUNCTION;
    d.record.reset();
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
      d.record.reset();
      return MCIERR_WAVE_INPUTSUNSUITABLE;
    }
    return 0;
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
          d->record.reset();
          return 0;
        case TVerb::Close:
          Post(*d, MCI_NOTIFY_ABORTED);
          EndPlay(*d);
          d->record.reset();
          devices.erase(c.alias);
          return 0;
        case TVerb::Save:
          if (!d->recorder) return MCIERR_UNSUPPORTED_FUNCTION;
          // Nothing recorded: keep whatever file is there rather than empty it.
          if (d->recorded.empty()) return MCIERR_FILE_NOT_SAVED;
          recording = d->recorded;
          break;
        default:
          return MCIERR_INTERNAL;
      }
    }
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
