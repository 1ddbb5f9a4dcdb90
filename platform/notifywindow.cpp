#include "platform/notifywindow.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedMessageEvent : public QEvent {
 public:
  explicit PostedMessageEvent(const TMessage& m) : QEvent(kPostedMessage), message(m) {}
  TMessage message;
};
}  // namespace

TNotifyWindow::TNotifyWindow(WndProcFn wndProc, QObject* parent) : QObject(parent), wndProc_(std::move(wndProc)) {}

void TNotifyWindow::PostMessage(uint32_t msg, uint32_t wParam, int32_t lParam) {
  TMessage m;
  m.Msg = msg;
  m.WParam = wParam;
  m.LParam = lParam;
  QCoreApplication::postEvent(this, new PostedMessageEvent(m));
}

bool TNotifyWindow::event(QEvent* e) {
  if (e->type() == kPostedMessage) {
    TMessage m = static_cast<PostedMessageEvent*>(e)->message;
    if (wndProc_) wndProc_(m);
    return true;
  }
  return QObject::event(e);
}
