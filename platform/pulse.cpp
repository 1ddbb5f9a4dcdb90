#include "platform/pulse.h"

#include <mutex>

namespace pulse {

void TLoopDeleter::operator()(pa_threaded_mainloop* m) const {
  pa_threaded_mainloop_stop(m);  // joins the loop's thread, where there is one
  pa_threaded_mainloop_free(m);
}

void TContextDeleter::operator()(pa_context* c) const {
  pa_context_set_state_callback(c, nullptr, nullptr);
  pa_context_disconnect(c);
  pa_context_unref(c);
}

void TStreamDeleter::operator()(pa_stream* s) const {
  pa_stream_set_state_callback(s, nullptr, nullptr);
  pa_stream_set_write_callback(s, nullptr, nullptr);
  pa_stream_set_read_callback(s, nullptr, nullptr);
  pa_stream_set_latency_update_callback(s, nullptr, nullptr);
  if (pa_stream_get_state(s) == PA_STREAM_READY && pa_context_get_state(pa_stream_get_context(s)) == PA_CONTEXT_READY)
    pa_stream_disconnect(s);
  pa_stream_unref(s);
}

void TOperationDeleter::operator()(pa_operation* o) const {
  if (pa_operation_get_state(o) == PA_OPERATION_RUNNING) pa_operation_cancel(o);
  pa_operation_unref(o);
}

TConnection::TConnection(std::string client, TFailed failed)
    : client_(std::move(client)), failed_(std::move(failed)), loop_(pa_threaded_mainloop_new()) {}

TConnection::~TConnection() {
  if (!loop_) return;
  {
    std::lock_guard<TConnection> lock(*this);
    context_.reset();
  }
  loop_.reset();
}

void TConnection::lock() {
  if (loop_) pa_threaded_mainloop_lock(loop_.get());
}

void TConnection::unlock() {
  if (loop_) pa_threaded_mainloop_unlock(loop_.get());
}

pa_mainloop_api* TConnection::Api() const { return pa_threaded_mainloop_get_api(loop_.get()); }

bool TConnection::Ready() const { return context_ && pa_context_get_state(context_.get()) == PA_CONTEXT_READY; }

std::string TConnection::Reason() const {
  return context_ ? pa_strerror(pa_context_errno(context_.get())) : "no connection";
}

void TConnection::Signal() { pa_threaded_mainloop_signal(loop_.get(), 0); }

void TConnection::Disconnect() {
  context_.reset();
  wasReady_ = false;
}

bool TConnection::WaitUntil(pa_usec_t timeout, const std::function<bool()>& done) {
  struct TExpiry {
    pa_threaded_mainloop* loop;
    bool passed = false;
  } expiry{loop_.get()};
  pa_time_event* timer = context_ == nullptr
                             ? nullptr
                             : pa_context_rttime_new(
                                   context_.get(), pa_rtclock_now() + timeout,
                                   [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
                                     auto* t = static_cast<TExpiry*>(data);
                                     t->passed = true;
                                     pa_threaded_mainloop_signal(t->loop, 0);
                                   },
                                   &expiry);
  while (!done() && !expiry.passed && timer != nullptr) pa_threaded_mainloop_wait(loop_.get());
  if (timer != nullptr) Api()->time_free(timer);
  return done();
}

TConnection::TResult TConnection::Connect(pa_usec_t timeout, std::string* reason) {
  if (!loop_) return TResult::kNoMemory;
  if (!started_) {
    if (pa_threaded_mainloop_start(loop_.get()) < 0) return TResult::kNoThread;
    started_ = true;
  }
  std::lock_guard<TConnection> lock(*this);
  if (Ready()) return TResult::kReady;
  Disconnect();
  context_.reset(pa_context_new(Api(), client_.c_str()));
  if (!context_) return TResult::kNoThread;
  pa_context_set_state_callback(context_.get(), &TConnection::OnState, this);
  const bool settled =
      pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || WaitUntil(timeout, [this] {
        const pa_context_state_t state = pa_context_get_state(context_.get());
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
      });
  if (Ready()) return TResult::kReady;
  if (reason != nullptr)
    *reason = settled ? Reason() : std::to_string(timeout / PA_USEC_PER_MSEC) + " ms without an answer";
  Disconnect();
  return TResult::kUnreachable;
}

void TConnection::OnState(pa_context* c, void* data) {
  auto* self = static_cast<TConnection*>(data);
  const pa_context_state_t state = pa_context_get_state(c);
  if (state == PA_CONTEXT_READY) self->wasReady_ = true;
  if (!PA_CONTEXT_IS_GOOD(state)) {
    const bool wasReady = self->wasReady_;
    self->wasReady_ = false;
    if (self->failed_) self->failed_(wasReady, pa_strerror(pa_context_errno(c)));
  }
  self->Signal();
}

}  // namespace pulse
