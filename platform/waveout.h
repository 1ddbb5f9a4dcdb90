// Wave-output volume of the wave mapper, over the PulseAudio default sink.
//
// The three calls keep the shape of their Win32 namesakes: the result is MMSYSERR_NOERROR (0)
// or an MMSYSERR_* code, and nothing throws. The only device is the wave mapper (WAVE_MAPPER,
// also accepted as device 0), which stands for the server's default sink (@DEFAULT_SINK@).
//
// A volume value holds the left channel in its low word and the right channel in its high
// word, 0 to 65535 each, linear to 0-100 % of the sink's volume (PA_VOLUME_NORM). Setting:
// on a mono sink the larger of the two values is used; otherwise left positions take the left
// value, right positions the right value, and the others (centre, LFE, ...) the larger one.
// Reading gives the average of the left (right) positions; volumes above 100 % read 65535.
//
// The calls share one connection to the server (platform/pulse.h; PULSE_SERVER and the usual
// client configuration apply, no daemon is spawned), made at the first call and made anew when
// it was lost or PULSE_SERVER names another server. Each call gives up after about a second, so
// the calling (GUI) thread never hangs: with no server the connection fails at once and the
// capability query reports MMSYSERR_NODRIVER; with no default sink, MMSYSERR_BADDEVICEID.
#pragma once

#include <cstdint>

constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;

constexpr uint32_t MMSYSERR_NOERROR = 0;
constexpr uint32_t MMSYSERR_ERROR = 1;
constexpr uint32_t MMSYSERR_BADDEVICEID = 2;
constexpr uint32_t MMSYSERR_NODRIVER = 6;
constexpr uint32_t MMSYSERR_INVALPARAM = 11;

constexpr uint32_t WAVECAPS_VOLUME = 0x0004;
constexpr uint32_t WAVECAPS_LRVOLUME = 0x0008;

#pragma pack(push, 1)
struct WAVEOUTCAPSA {
  uint16_t wMid;
  uint16_t wPid;
  uint32_t vDriverVersion;
  char szPname[32];
  uint32_t dwFormats;
  uint16_t wChannels;
  uint16_t wReserved1;
  uint32_t dwSupport;
};
#pragma pack(pop)
static_assert(sizeof(WAVEOUTCAPSA) == 52);

// Fills at most size bytes of *caps. dwSupport has WAVECAPS_VOLUME when the default sink
// exists (every PulseAudio sink has a volume), and WAVECAPS_LRVOLUME when it has two or more
// channels.
uint32_t waveOutGetDevCapsA(uint32_t deviceId, WAVEOUTCAPSA* caps, uint32_t size);
uint32_t waveOutGetVolume(uint32_t device, uint32_t* volume);
uint32_t waveOutSetVolume(uint32_t device, uint32_t volume);
