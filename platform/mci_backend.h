// The sound backend under the MCI layer. The rules of platform/mci.cpp (devices under their
// aliases, one notification for each notify play, the watchdog that fails a play the server
// does not move on, the recording's limits, the save) stand on a backend: a sound server that
// plays and captures streams of 16-bit samples and keeps a clock. A backend knows nothing of
// aliases, commands or notifications. There are two: PulseAudio (mci_pulse.cpp), which a real
// run uses, and a scripted server for tests (mci_scripted.h).
//
// One lock, the backend's, guards the backend and the rules' state alike. The rules take it
// (lock/unlock) around every call below but Connect, CanPlay and the destructor; the backend
// holds it whenever it calls the rules back (the events and a timer's function), from whatever
// thread it runs them on. A call that waits for the server lets the lock go while it waits, so
// events may run meanwhile. Streams and timers are made and destroyed by the rules, with the
// lock held (one never started may go without it), and all of them before the backend.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace mci {

using TTime = std::chrono::microseconds;  // on a monotonic clock

// Runs its function once, at the time it was started for, unless it is started anew or
// cancelled first. It may be started again from its own function.
class TTimer {
 public:
  virtual ~TTimer() = default;
  virtual void Start(TTime when) = 0;
  virtual void Cancel() = 0;
};

// What a play's stream tells the rules.
class TPlayEvents {
 public:
  // The next frames of the sound, interleaved, into `out`: the count given, fewer only at its
  // end, or -1 when it cannot be read on (the play then ends failed, with nothing more said).
  virtual long Read(int16_t* out, size_t frames) = 0;
  // The server moved the play on: its stream got ready, took samples or reported its timing.
  virtual void Moved() = 0;
  // The server has taken every sample; what is left is the sound device's output latency,
  // which the backend waits out on its own.
  virtual void Drained() = 0;
  // The play is over and nothing of it is left on the server: ok once its last sample has left
  // the sound device; not ok when its stream failed, the server went away (the backend has
  // said why on standard error) or Read gave -1. Nothing more follows for this play.
  virtual void Ended(bool ok) = 0;

 protected:
  ~TPlayEvents() = default;
};

// The playback of one sound device, for the device's whole life: one play at a time.
class TPlayStream {
 public:
  virtual ~TPlayStream() = default;  // stops the play; tells nothing
  // Starts a play, which asks Read for the sound from where it stands. 0, or MCIERR_HARDWARE when
  // the server cannot take it now; then nothing follows.
  virtual uint32_t Start() = 0;
  // Ends the play, if one runs, telling nothing; whatever of it is on the server goes. Also from
  // within one of its events.
  virtual void Stop() = 0;
};

// What a capture tells the rules.
class TRecordEvents {
 public:
  // Samples captured, 16-bit mono at soundfile::kRecordRate; null samples are a gap in the
  // capture, kept as silence. False when no more are wanted: the backend then ends the capture.
  virtual bool Captured(const int16_t* samples, size_t count) = 0;

 protected:
  ~TRecordEvents() = default;
};

// The capture of one recording device, for the device's whole life.
class TRecordStream {
 public:
  virtual ~TRecordStream() = default;  // stops the capture
  // Starts capturing the default source and returns once the capture is on the server: 0;
  // MCIERR_WAVE_INPUTSUNSUITABLE when the server refuses it (no source, for one);
  // MCIERR_HARDWARE when the server cannot be reached or does not answer in time. A capture that
  // fails later ends by itself: what it captured is kept.
  virtual uint32_t Start() = 0;
  // Ends the capture, if one runs; whatever of it is on the server goes.
  virtual void Stop() = 0;
};

class TSoundBackend {
 public:
  virtual ~TSoundBackend() = default;  // once every stream and timer is gone; stops its threads

  virtual void lock() = 0;
  virtual void unlock() = 0;

  // Reaches the server unless it is reached already, waiting a short while at most. 0, or
  // MCIERR_HARDWARE (MCIERR_OUT_OF_MEMORY) when it cannot be reached.
  virtual uint32_t Connect() = 0;
  // Whether the server can play `channels` interleaved channels at `rate` frames a second.
  virtual bool CanPlay(uint32_t rate, uint8_t channels) const = 0;

  virtual TTime Now() const = 0;
  virtual std::unique_ptr<TTimer> NewTimer(std::function<void()> fire) = 0;
  // For a format CanPlay accepts.
  virtual std::unique_ptr<TPlayStream> NewPlay(uint32_t rate, uint8_t channels, TPlayEvents& events) = 0;
  virtual std::unique_ptr<TRecordStream> NewRecord(TRecordEvents& events) = 0;
};

// The backend of a real run: the PulseAudio server that PULSE_SERVER or the client
// configuration names.
std::unique_ptr<TSoundBackend> CreatePulseSoundBackend();

}  // namespace mci
