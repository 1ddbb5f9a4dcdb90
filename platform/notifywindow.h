// A hidden window that receives posted messages, standing in for a Win32 message-only window.
//
// PostMessage may be called from any thread; the message is queued on the window's thread
// (the GUI thread) and handed to the window method there, inside whatever event loop runs,
// modal loops included. Messages arrive in the order they were posted.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

struct TMessage {
  uint32_t Msg = 0;
  uint32_t WParam = 0;
  int32_t LParam = 0;
  int32_t Result = 0;
};

class TNotifyWindow : public QObject {
 public:
  using WndProcFn = std::function<void(TMessage&)>;
  explicit TNotifyWindow(WndProcFn wndProc, QObject* parent = nullptr);

  // Thread-safe.
  void PostMessage(uint32_t msg, uint32_t wParam, int32_t lParam);

 protected:
  bool event(QEvent* e) override;

 private:
  WndProcFn wndProc_;
};
