// The MCI layer's rules over a sound backend (mci_backend.h): the devices under their aliases,
// one notification for each notify play, the watchdog that fails a play the server does not
// move on, the recording's limits and the save. The device table lives under the backend's
// lock; the GUI thread takes it for short calls only (a closed device's file is freed after it
// has been let go), and the backend's events and timers run with it held.
#include "platform/mci.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/diagnostic.h"
#include "platform/mci_backend.h"
#include "platform/mci_parse.h"
#include "platform/notifywindow.h"
#include "platform/soundfile.h"

using namespace mci;

namespace {
using soundfile::kMaxSeconds;
using soundfile::kRecordRate;
constexpr TTime kStallTimeout = std::chrono::seconds(2);  // a play the server does not move on fails
}  // namespace

struct TMci::Impl {
  using TLock = std::lock_guard<TSoundBackend>;

  struct TDevice final : TPlayEvents, TRecordEvents {
    Impl* owner = nullptr;
    uint32_t id = 0;
    bool recorder = false;
    // Playback.
    std::string path;
    soundfile::TSoundReader sound;  // read as the backend asks
    std::unique_ptr<TPlayStream> play;
    std::unique_ptr<TTimer> watchdog;
    TTime progress{};                 // when the server last moved the play on
    TNotifyWindow* notify = nullptr;  // set while a notify play is due its notification
    // Recording.
    std::unique_ptr<TRecordStream> record;
    std::vector<int16_t> recorded;
    size_t limit = 0;

    void Post(uint32_t flag) {
      if (notify == nullptr) return;
      notify->PostMessage(MM_MCINOTIFY, flag, static_cast<int32_t>(id));
      notify = nullptr;
    }

    // Ends what runs on the device; posts nothing.
    void EndPlay() {
      if (watchdog) watchdog->Cancel();
      if (play) play->Stop();
    }
    void EndAll() {
      EndPlay();
      if (record) record->Stop();
    }
    // Lets go of the backend's part, which must go before the backend does.
    void Release() {
      EndAll();
      play.reset();
      watchdog.reset();
      record.reset();
    }

    long Read(int16_t* out, size_t frames) override {
      const long got = sound.Read(out, frames);
      if (got < 0) Diagnostic("sound file: " + path + ": cannot be read any more");
      return got;
    }
    void Moved() override { progress = owner->backend->Now(); }
    void Drained() override { watchdog->Cancel(); }  // the rest is the backend's own wait
    void Ended(bool ok) override {
      watchdog->Cancel();
      Post(ok ? MCI_NOTIFY_SUCCESSFUL : MCI_NOTIFY_FAILURE);
    }

    // A play the server has not moved on for kStallTimeout fails: the server is stopped or hung,
    // and the transmitter must not stay keyed with nothing on the air.
    void OnWatchdog() {
      const TTime due = progress + kStallTimeout;
      if (owner->backend->Now() < due) {
        watchdog->Start(due);
        return;
      }
      Diagnostic("sound server: playback stalled: no answer from the server for 2 s");
      Post(MCI_NOTIFY_FAILURE);
      play->Stop();
    }

    bool Captured(const int16_t* samples, size_t count) override {
      const size_t n = std::min(count, limit - recorded.size());
      if (samples == nullptr)
        recorded.insert(recorded.end(), n, 0);
      else
        recorded.insert(recorded.end(), samples, samples + n);
      return recorded.size() < limit;
    }
  };

  explicit Impl(std::unique_ptr<TSoundBackend> b) : backend(std::move(b)) {}

  ~Impl() {
    std::map<std::string, std::unique_ptr<TDevice>> gone;  // their files and buffers, freed last
    {
      TLock lock(*backend);
      for (auto& [alias, d] : devices) {
        d->notify = nullptr;
        d->Release();
      }
      gone.swap(devices);
    }
    backend.reset();
  }

  std::unique_ptr<TSoundBackend> backend;
  std::map<std::string, std::unique_ptr<TDevice>> devices;  // by lower-cased alias
  uint32_t nextId = 1;

  TDevice* Find(const std::string& alias) {
    auto it = devices.find(alias);
    return it == devices.end() ? nullptr : it->second.get();
  }

  uint32_t Open(const TCommand& c) {
    {
      TLock lock(*backend);
      if (Find(c.alias)) return MCIERR_DUPLICATE_ALIAS;
    }
    auto d = std::make_unique<TDevice>();
    d->owner = this;
    d->recorder = c.verb == TVerb::OpenNew;
    if (!d->recorder) {
      if (const uint32_t e = d->sound.Open(c.element)) return e;
      d->path = c.element;
      if (!backend->CanPlay(d->sound.rate(), d->sound.channels())) return MCIERR_INVALID_FILE;
    }
    if (const uint32_t e = backend->Connect()) return e;
    TLock lock(*backend);
    if (Find(c.alias)) return MCIERR_DUPLICATE_ALIAS;
    if (d->recorder) {
      d->record = backend->NewRecord(*d);
    } else {
      d->play = backend->NewPlay(d->sound.rate(), d->sound.channels(), *d);
      d->watchdog = backend->NewTimer([device = d.get()] { device->OnWatchdog(); });
    }
    d->id = nextId++;
    if (nextId > INT32_MAX) nextId = 1;
    devices.emplace(c.alias, std::move(d));
    return 0;
  }

  // With the lock held.
  uint32_t Play(TDevice& d, TNotifyWindow* notify) {
    if (d.recorder) return MCIERR_UNSUPPORTED_FUNCTION;
    d.Post(MCI_NOTIFY_SUPERSEDED);
    d.EndPlay();
    if (!d.sound.Rewind()) return MCIERR_INVALID_FILE;
    if (const uint32_t e = d.play->Start()) return e;
    d.progress = backend->Now();
    d.watchdog->Start(d.progress + kStallTimeout);
    d.notify = notify;
    return 0;
  }

  // With the lock held. Returns once the capture is on the server, or refuses.
  uint32_t Record(TDevice& d, const TCommand& c) {
    if (!d.recorder) return MCIERR_UNSUPPORTED_FUNCTION;
    d.record->Stop();
    d.recorded.clear();
    const uint64_t ms = c.hasTo ? std::min<uint64_t>(c.to, kMaxSeconds * 1000ull) : kMaxSeconds * 1000ull;
    d.limit = static_cast<size_t>(ms * kRecordRate / 1000);
    if (d.limit == 0) return 0;
    try {
      d.recorded.reserve(d.limit);
    } catch (const std::bad_alloc&) {
      return MCIERR_OUT_OF_MEMORY;
    }
    return d.record->Start();
  }

  uint32_t Send(const std::string& text, TNotifyWindow* callback) {
    const TParsed parsed = ParseCommand(text);
    if (parsed.error != 0) return parsed.error;
    const TCommand& c = parsed.command;
    if (c.verb == TVerb::Open || c.verb == TVerb::OpenNew) return Open(c);
    if (c.notify && callback == nullptr) return MCIERR_NO_WINDOW;
    if (c.verb == TVerb::Play || c.verb == TVerb::Record) {
      bool known;
      {
        TLock lock(*backend);
        known = Find(c.alias) != nullptr;
      }
      if (!known) return MCIERR_INVALID_DEVICE_NAME;
      // A server lost since the open: try once more, briefly.
      backend->Connect();
    }
    std::vector<int16_t> recording;
    std::unique_ptr<TDevice> closed;  // freed outside the lock
    {
      TLock lock(*backend);
      TDevice* d = Find(c.alias);
      if (d == nullptr) return MCIERR_INVALID_DEVICE_NAME;
      switch (c.verb) {
        case TVerb::Play:
          return Play(*d, c.notify ? callback : nullptr);
        case TVerb::Record:
          return Record(*d, c);
        case TVerb::Stop:
          d->Post(MCI_NOTIFY_ABORTED);
          d->EndAll();
          return 0;
        case TVerb::Close: {
          d->Post(MCI_NOTIFY_ABORTED);
          d->Release();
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
    return soundfile::SaveWav(c.element, recording);  // outside the lock: the backend runs on meanwhile
  }
};

TMci::TMci() : TMci(CreatePulseSoundBackend()) {}
TMci::TMci(std::unique_ptr<mci::TSoundBackend> backend) : impl_(std::make_unique<Impl>(std::move(backend))) {}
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
