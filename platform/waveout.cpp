#include "platform/waveout.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/pulse.h"

namespace {

constexpr pa_usec_t kTimeout = 1000 * PA_USEC_PER_MSEC;  // for the whole of one call

struct SinkState {
  uint32_t index = PA_INVALID_INDEX;
  std::string description;
  pa_channel_map map{};
  pa_cvolume volume{};
};

// The volume's connection to the sound server, kept from one call to the next and made anew
// when the server was lost or PULSE_SERVER has come to name another one. Each call gives its
// deadline, so that the calling (GUI) thread never waits longer than that.
class TVolumeServer {
 public:
  bool Reach(pa_usec_t deadline) {
    const char* address = std::getenv("PULSE_SERVER");
    const std::string now = address != nullptr ? address : "";
    if (address_ != now) {
      std::lock_guard<pulse::TConnection> lock(connection_);
      connection_.Disconnect();
      address_ = now;
    }
    return connection_.Connect(Left(deadline)) == pulse::TConnection::TResult::kReady;
  }

  // The default sink, or nothing (no default sink, or the server did not answer in time).
  std::optional<SinkState> DefaultSink(pa_usec_t deadline, bool* answered) {
    struct Result {
      pulse::TConnection* connection;
      bool done = false;
      std::optional<SinkState> sink;
    } result{&connection_, false, std::nullopt};
    auto callback = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
      auto* r = static_cast<Result*>(userdata);
      if (eol != 0) {
        r->done = true;
        r->connection->Signal();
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
    std::lock_guard<pulse::TConnection> lock(connection_);
    *answered =
        Wait(deadline, pa_context_get_sink_info_by_name(connection_.context(), "@DEFAULT_SINK@", callback, &result),
             [&] { return result.done; });
    return result.sink;
  }

  bool SetSinkVolume(pa_usec_t deadline, uint32_t index, const pa_cvolume& volume) {
    struct Result {
      pulse::TConnection* connection;
      bool done = false;
      bool success = false;
    } result{&connection_, false, false};
    auto callback = [](pa_context*, int success, void* userdata) {
      auto* r = static_cast<Result*>(userdata);
      r->done = true;
      r->success = success != 0;
      r->connection->Signal();
    };
    std::lock_guard<pulse::TConnection> lock(connection_);
    return Wait(deadline, pa_context_set_sink_volume_by_index(connection_.context(), index, &volume, callback, &result),
                [&] { return result.done; }) &&
           result.success;
  }

 private:
  static pa_usec_t Left(pa_usec_t deadline) {
    const pa_usec_t now = pa_rtclock_now();
    return deadline > now ? deadline - now : 0;
  }

  // With the lock: waits until the operation's callback says it is done; a late operation is
  // cancelled as its handle goes, so its callback never sees the caller's (then gone) record.
  bool Wait(pa_usec_t deadline, pa_operation* op, const std::function<bool()>& done) {
    const pulse::TOperationPtr operation(op);
    if (!operation) return false;
    return connection_.WaitUntil(Left(deadline), [&] { return done() || !connection_.Ready(); }) && done();
  }

  pulse::TConnection connection_{"Quorvel volume"};
  std::optional<std::string> address_;
};

// One connection for the process; the calls come from the GUI thread, one at a time.
std::mutex volumeMutex;
TVolumeServer& VolumeServer() {
  static TVolumeServer server;
  return server;
}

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

// One call's turn at the server, within its second.
struct TCall {
  // The default sink; the error code when there is none.
  uint32_t FindDefaultSink() {
    if (!server.Reach(deadline)) return MMSYSERR_NODRIVER;
    bool answered = false;
    std::optional<SinkState> found = server.DefaultSink(deadline, &answered);
    if (!answered) return MMSYSERR_ERROR;
    if (!found) return MMSYSERR_BADDEVICEID;
    sink = *found;
    return MMSYSERR_NOERROR;
  }

  std::lock_guard<std::mutex> lock{volumeMutex};
  TVolumeServer& server = VolumeServer();
  const pa_usec_t deadline = pa_rtclock_now() + kTimeout;
  SinkState sink;
};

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
  TCall call;
  if (const uint32_t error = call.FindDefaultSink(); error != MMSYSERR_NOERROR) return error;
  const SinkState& sink = call.sink;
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
  TCall call;
  if (const uint32_t error = call.FindDefaultSink(); error != MMSYSERR_NOERROR) return error;
  const SinkState& sink = call.sink;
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
  TCall call;
  if (const uint32_t error = call.FindDefaultSink(); error != MMSYSERR_NOERROR) return error;
  const SinkState& sink = call.sink;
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
  return call.server.SetSinkVolume(call.deadline, sink.index, target) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}
