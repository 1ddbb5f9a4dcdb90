// The one way Quorvel talks to the sound server: a PulseAudio threaded main loop with one
// context on it, connected on demand, and RAII handles for what is made on it. The MCI layer's
// backend (mci_pulse.cpp) and the wave-out volume (waveout.cpp) each keep one TConnection.
//
// Every call on the context, its streams and operations is made with the loop's lock held (the
// connection is a lockable for std::lock_guard); callbacks run on the loop's thread, which holds
// the lock while it runs them. Connect and WaitUntil let the lock go while they wait. Nothing
// here throws or exits.
#pragma once

#include <pulse/pulseaudio.h>

#include <functional>
#include <memory>
#include <string>

namespace pulse {

// Stops (joins) the loop's thread, then frees the loop.
struct TLoopDeleter {
  void operator()(pa_threaded_mainloop* m) const;
};
struct TContextDeleter {
  void operator()(pa_context* c) const;
};
// A stream that is on the server (ready) is disconnected, which removes it there; one still
// connecting cannot be yet, and is only let go of.
struct TStreamDeleter {
  void operator()(pa_stream* s) const;
};
// Cancelled unless it is done, so that its callback never runs once the handle is gone.
struct TOperationDeleter {
  void operator()(pa_operation* o) const;
};

using TLoopPtr = std::unique_ptr<pa_threaded_mainloop, TLoopDeleter>;
using TContextPtr = std::unique_ptr<pa_context, TContextDeleter>;
using TStreamPtr = std::unique_ptr<pa_stream, TStreamDeleter>;
using TOperationPtr = std::unique_ptr<pa_operation, TOperationDeleter>;

class TConnection {
 public:
  // Told, on the loop's thread with the lock held, each time the context fails: whether it had
  // been ready (the server was lost, not just not reached), and the server's reason.
  using TFailed = std::function<void(bool wasReady, const std::string& reason)>;

  // Makes the loop; its thread starts at the first Connect. The client name is what the server
  // lists.
  explicit TConnection(std::string client, TFailed failed = {});
  ~TConnection();  // without the lock: disconnects, then stops the loop's thread
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // The loop's lock; nothing to take when the loop could not be made.
  void lock();
  void unlock();

  enum class TResult { kReady, kNoMemory, kNoThread, kUnreachable };
  // Without the lock. Reaches the server (PULSE_SERVER and the client configuration apply; no
  // daemon is spawned) unless the context is ready already, waiting at most `timeout` for its
  // answer. On kUnreachable *reason says why: the server's reason, or how long it did not answer.
  TResult Connect(pa_usec_t timeout, std::string* reason = nullptr);

  // The rest with the lock held.
  void Disconnect();  // drops the context; the next Connect makes a new one
  bool Ready() const;
  pa_context* context() const { return context_.get(); }
  pa_mainloop_api* Api() const;
  std::string Reason() const;  // the context's last error, or "no connection"
  // Waits, letting the lock go, until done() holds or `timeout` has passed; gives done(). Woken
  // by each state change of the context and by Signal. Without a context it does not wait.
  bool WaitUntil(pa_usec_t timeout, const std::function<bool()>& done);
  void Signal();  // wakes WaitUntil, from a callback

 private:
  static void OnState(pa_context* c, void* data);

  std::string client_;
  TFailed failed_;
  TLoopPtr loop_;
  bool started_ = false;
  TContextPtr context_;
  bool wasReady_ = false;
};

}  // namespace pulse
