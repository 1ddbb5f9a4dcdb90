// A sound server played by a script, behind the MCI layer's rules, so that the rules and the
// windows' play roads can be tested with no server at all.
//
// Nothing happens by itself: there is no thread and no clock but the script's. The test moves
// time on with Advance, and as it does every play whose stream has got ready takes its sound at
// the sound's own rate (the first channel is kept as what was heard) and, once the sound is
// out, is told that it has drained and has played; timers fire when their time comes. Before a
// command the test may set how the server treats what follows: unreachable, streams that never
// get ready, drains that never come, a play or a capture refused. Kill makes the server die where it
// stands. Everything runs on the calling (GUI) thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/mci_backend.h"

class TScriptedServer {
 public:
  // The script, set between commands.
  bool reachable = true;        // connecting, and starting a play or a capture, succeed
  bool refusesPlays = false;    // starting a play fails as on a server just lost
  bool streamsGetReady = true;  // a started play's stream gets ready; else it takes nothing
  bool drainsCome = true;       // a play that has taken its last sample is told it has drained
  uint32_t captureRefusal = 0;  // what starting a capture gives while the server is reachable

  // Moves time on by `by`, in steps of 5 ms.
  void Advance(std::chrono::milliseconds by);
  // The server dies: every play ends failed, every capture ends, and it stays unreachable.
  void Kill();
  // What every running capture hears.
  void Capture(const std::vector<int16_t>& samples);

  std::vector<int16_t> Heard() const;  // the first channel of every frame played, in order
  int Streams() const;                 // plays and captures on the server now

 private:
  friend class TScriptedSound;
  struct TPlay;
  struct TCapture;
  struct TTimerEntry;
  void Step();

  mutable std::mutex mutex_;  // the backend's lock
  mci::TTime now_{0};
  std::vector<TPlay*> plays_;  // started, until they end or stop
  std::vector<TCapture*> captures_;
  std::vector<TTimerEntry*> timers_;  // every timer made
  std::vector<int16_t> heard_;
};

std::unique_ptr<mci::TSoundBackend> CreateScriptedSoundBackend(std::shared_ptr<TScriptedServer> server);
