#include "platform/waveout.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::milliseconds(1000);

struct SinkState {
  uint32_t index = PA_INVALID_INDEX;
  std::string description;
  pa_channel_map map{};
  pa_cvolume volume{};
};

// One short connection to the sound server on a private main loop, run on the calling thread
// until an answer arrives or the deadline passes.
class PulseSession {
 public:
  PulseSession() : deadline_(Clock::now() + kTimeout) {
    loop_ = pa_mainloop_new();
    if (loop_ == nullptr) return;
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Quorvel volume");
    if (context_ == nullptr) return;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    RunUntil([this] {
      const pa_context_state_t s = pa_context_get_state(context_);
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    ready_ = pa_context_get_state(context_) == PA_CONTEXT_READY;
  }
  ~PulseSession() {
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_ != nullptr) pa_mainloop_free(loop_);
  }
  PulseSession(const PulseSession&) = delete;
  PulseSession& operator=(const PulseSession&) = delete;

  bool ready() const { return ready_; }

  // The default sink, or nothing (no default sink, or the server did not answer in time).
  std::optional<SinkState> DefaultSink(bool* answered) {
    struct Result {
      bool done = false;
      std::optional<SinkState> sink;
    } result;
    auto callback = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
      auto* r = static_cast<Result*>(userdata);
      if (eol != 0) {
        r->done = true;
        return;
      }
      if (info == nullptr || r->sink) return;
      SinkState s;
      s.index = info->index;
      s.description = info->description != nullptr ? info->description : info->name;
      s.map = info->channel_map;
      s.volume = info->volume;
      r->sink = s;
    };
    *answered = Wait(pa_context_get_sink_info_by_name(context_, "@DEFAULT_SINK@", callback, &result),
                     [&] { return result.done; });
    return result.sink;
  }

  bool SetSinkVolume(uint32_t index, const pa_cvolume& volume) {
    struct Result {
      bool done = false;
      bool success = false;
    } result;
    auto callback = [](pa_context*, int success, void* userdata) {
      auto* r = static_cast<Result*>(userdata);
      r->done = true;
      r->success = success != 0;
    };
    return Wait(pa_context_set_sink_volume_by_index(context_, index, &volume, callback, &result),
                [&] { return result.done; }) &&
           result.success;
  }

 private:
  template <class Pred>
  void RunUntil(Pred done) {
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
      if (left.count() <= 0) return;
      if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0) return;
      if (pa_mainloop_poll(loop_) < 0) return;
      if (pa_mainloop_dispatch(loop_) < 0) return;
    }
  }

  // Runs the loop until the operation's callback says it is done; a late operation is
  // cancelled, so its callback never sees the caller's (then gone) result record.
  template <class Pred>
  bool Wait(pa_operation* op, Pred done) {
    if (op == nullptr) return false;
    RunUntil([&] { return done() || pa_context_get_state(context_) != PA_CONTEXT_READY; });
    const bool finished = done();
    if (!finished) pa_operation_cancel(op);
    pa_operation_unref(op);
    return finished;
  }

  Clock::time_point deadline_;
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool ready_ = false;
};

bool IsLeft(pa_channel_position_t p) {
  switch (p) {
    case PA_CHANNEL_POSITION_FRONT_LEFT:
    case PA_CHANNEL_POSITION_REAR_LEFT:
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_LEFT:
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT:
      return true;
    default:
      return false;
  }
}

bool IsRight(pa_channel_position_t p) {
  switch (p) {
    case PA_CHANNEL_POSITION_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_REAR_RIGHT:
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_RIGHT:
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT:
      return true;
    default:
      return false;
  }
}

bool IsWaveMapper(uint32_t device) { return device == WAVE_MAPPER || device == 0; }

// Finds the default sink over a fresh session; the error code when there is none.
uint32_t OpenDefaultSink(PulseSession& session, SinkState* sink) {
  if (!session.ready()) return MMSYSERR_NODRIVER;
  bool answered = false;
  std::optional<SinkState> found = session.DefaultSink(&answered);
  if (!answered) return MMSYSERR_ERROR;
  if (!found) return MMSYSERR_BADDEVICEID;
  *sink = *found;
  return MMSYSERR_NOERROR;
}

pa_volume_t ToPulse(uint32_t v) {
  return static_cast<pa_volume_t>((static_cast<uint64_t>(v) * PA_VOLUME_NORM + 32767) / 65535);
}

uint32_t FromPulse(uint64_t v) {
  return static_cast<uint32_t>(std::min<uint64_t>(65535, (v * 65535 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM));
}

}  // namespace

uint32_t waveOutGetDevCapsA(uint32_t deviceId, WAVEOUTCAPSA* caps, uint32_t size) {
  if (!IsWaveMapper(deviceId)) return MMSYSERR_BADDEVICEID;
  if (caps == nullptr) return MMSYSERR_INVALPARAM;
  PulseSession session;
  SinkState sink;
  if (const uint32_t error = OpenDefaultSink(session, &sink); error != MMSYSERR_NOERROR) return error;
  WAVEOUTCAPSA filled{};
  filled.vDriverVersion = 0x0100;
  std::strncpy(filled.szPname, sink.description.c_str(), sizeof filled.szPname - 1);
  filled.wChannels = static_cast<uint16_t>(std::min<unsigned>(sink.map.channels, 2));
  filled.dwSupport = WAVECAPS_VOLUME | (sink.map.channels >= 2 ? WAVECAPS_LRVOLUME : 0);
  std::memcpy(caps, &filled, std::min<size_t>(size, sizeof filled));
  return MMSYSERR_NOERROR;
}

uint32_t waveOutGetVolume(uint32_t device, uint32_t* volume) {
  if (!IsWaveMapper(device)) return MMSYSERR_BADDEVICEID;
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  PulseSession session;
  SinkState sink;
  if (const uint32_t error = OpenDefaultSink(session, &sink); error != MMSYSERR_NOERROR) return error;
  uint64_t sum[2] = {0, 0};
  unsigned count[2] = {0, 0};
  uint64_t loudest = 0;
  for (unsigned i = 0; i < sink.volume.channels; ++i) {
    const pa_volume_t v = sink.volume.values[i];
    loudest = std::max<uint64_t>(loudest, v);
    const pa_channel_position_t pos = sink.map.map[i];
    if (sink.map.channels > 1 && IsLeft(pos)) {
      sum[0] += v;
      ++count[0];
    } else if (sink.map.channels > 1 && IsRight(pos)) {
      sum[1] += v;
      ++count[1];
    }
  }
  const uint32_t left = count[0] > 0 ? FromPulse(sum[0] / count[0]) : FromPulse(loudest);
  const uint32_t right = count[1] > 0 ? FromPulse(sum[1] / count[1]) : FromPulse(loudest);
  *volume = left | (right << 16);
  return MMSYSERR_NOERROR;
}

uint32_t waveOutSetVolume(uint32_t device, uint32_t volume) {
  if (!IsWaveMapper(device)) return MMSYSERR_BADDEVICEID;
  PulseSession session;
  SinkState sink;
  if (const uint32_t error = OpenDefaultSink(session, &sink); error != MMSYSERR_NOERROR) return error;
  const pa_volume_t left = ToPulse(volume & 0xFFFF);
  const pa_volume_t right = ToPulse(volume >> 16);
  const pa_volume_t larger = std::max(left, right);
  pa_cvolume target;
  pa_cvolume_init(&target);
  target.channels = sink.map.channels;
  for (unsigned i = 0; i < sink.map.channels; ++i) {
    const pa_channel_position_t pos = sink.map.map[i];
    if (sink.map.channels > 1 && IsLeft(pos))
      target.values[i] = left;
    else if (sink.map.channels > 1 && IsRight(pos))
      target.values[i] = right;
    else
      target.values[i] = larger;
  }
  return session.SetSinkVolume(sink.index, target) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}
