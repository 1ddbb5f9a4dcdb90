// How soon Esc reaches the keyboard hook's handler, against Esc in a window of the program's own,
// run by hand with an X server on DISPLAY (the services' Xvfb):
//   quorvel_bench_hook [presses]
// Keys are typed through XTEST as a keyboard device sends them: the server answers nothing to
// the sender, so it flushes only what the key event itself causes. Every figure runs from the
// sending of the acting event (the press for the window, the release for the hook) to:
//   window        a focused Qt window's key handler, on the GUI thread (the hook off)
//   X client      another client's focused window that selects key releases
//   RECORD        a RECORD client of the bench's own, on a thread of its own (the hook off)
//   hook          the hook's OnKeyAction, on the GUI thread
// RECORD and hook are measured with the focused window of another client selecting key releases
// ("taken") and selecting no key event ("not taken"). Between events the GUI thread sleeps in its
// event loop. A figure that did not come within 200 ms counts as missed.
#include <poll.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpkeyboardhook.h"

// X11 last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMissed = 200.0;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

void Print(const char* what, std::vector<double> v) {
  const auto missed = std::count_if(v.begin(), v.end(), [](double x) { return x >= kMissed; });
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x >= kMissed; }), v.end());
  std::sort(v.begin(), v.end());
  if (v.empty()) {
    std::printf("%-28s all %ld missed\n", what, static_cast<long>(missed));
    return;
  }
  const size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  std::printf("%-28s median %6.2f ms, %6.2f to %6.2f", what, median, v.front(), v.back());
  if (missed > 0) std::printf(", %ld missed", static_cast<long>(missed));
  std::printf("\n");
}

// The connection that types, through XTEST.
struct Keyboard {
  Display* d = XOpenDisplay(nullptr);
  ~Keyboard() { XCloseDisplay(d); }
  Clock::time_point Send(bool press) {
    const Clock::time_point sent = Clock::now();
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), press ? True : False, CurrentTime);
    XFlush(d);
    return sent;
  }
};

// A focused top-level window of another client; the time its last key release came.
struct OtherWindow {
  Display* d = XOpenDisplay(nullptr);
  Window w;
  explicit OtherWindow(long mask) {
    w = XCreateSimpleWindow(d, DefaultRootWindow(d), 600, 600, 100, 100, 0, 0, 0);
    XSelectInput(d, w, mask);
    XMapRaised(d, w);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
  }
  ~OtherWindow() {
    XDestroyWindow(d, w);
    XCloseDisplay(d);
  }
  // Waits up to kMissed for a key release; returns when it was read.
  Clock::time_point WaitRelease() {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<int>(kMissed));
    while (Clock::now() < end) {
      while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == KeyRelease) return Clock::now();
      }
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 5);
    }
    return end;
  }
};

// A RECORD client of the bench's own: the time its last key release came.
struct Recorder {
  Display* control = XOpenDisplay(nullptr);
  Display* data = XOpenDisplay(nullptr);
  XRecordContext context = 0;
  std::atomic<bool> stop{false};
  std::atomic<Clock::rep> released{0};
  std::thread thread;
  Recorder() {
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = KeyPress;
    range->device_events.last = KeyRelease;
    XRecordClientSpec clients = XRecordAllClients;
    context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control, False);
    XRecordEnableContextAsync(data, context, &Recorder::Intercept, reinterpret_cast<XPointer>(this));
    XFlush(data);
    thread = std::thread([this] {
      while (!stop) {
        pollfd p{ConnectionNumber(data), POLLIN, 0};
        poll(&p, 1, 20);
        XRecordProcessReplies(data);
      }
    });
  }
  ~Recorder() {
    stop = true;
    thread.join();
    XRecordDisableContext(control, context);
    XRecordFreeContext(control, context);
    XSync(control, False);
    XCloseDisplay(data);
    XCloseDisplay(control);
  }
  static void Intercept(XPointer self, XRecordInterceptData* d) {
    if (d->category == XRecordFromServer && (d->data[0] & 0x7F) == KeyRelease)
      reinterpret_cast<Recorder*>(self)->released = Clock::now().time_since_epoch().count();
    XRecordFreeData(d);
  }
};

class KeyWindow : public QWidget {
 public:
  Clock::time_point pressed{};
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) pressed = Clock::now();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication app(argc, argv);
  const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  Keyboard kb;
  std::printf("Esc, %d presses each, from the sending of the acting key event to:\n", presses);

  {
    KeyWindow window;
    window.resize(200, 100);
    window.show();
    Idle(200);
    XSetInputFocus(kb.d, window.winId(), RevertToParent, CurrentTime);
    XSync(kb.d, False);
    Idle(200);
    std::vector<double> v;
    for (int i = 0; i < presses; ++i) {
      window.pressed = {};
      const Clock::time_point sent = kb.Send(true);
      Idle(50);
      kb.Send(false);
      Idle(50);
      v.push_back(window.pressed == Clock::time_point{} ? kMissed : Ms(window.pressed - sent));
    }
    Print("window", v);
  }

  for (const bool taken : {true, false}) {
    OtherWindow other(taken ? KeyPressMask | KeyReleaseMask : NoEventMask);
    std::vector<double> client, record, hooked;
    {
      Recorder recorder;
      Idle(100);
      for (int i = 0; i < presses; ++i) {
        kb.Send(true);
        Idle(50);
        recorder.released = 0;
        const Clock::time_point sent = kb.Send(false);
        if (taken) client.push_back(Ms(other.WaitRelease() - sent));
        Idle(taken ? 50 : static_cast<int>(kMissed));
        const Clock::rep at = recorder.released;
        record.push_back(at == 0 ? kMissed : Ms(Clock::time_point(Clock::duration(at)) - sent));
        XSync(kb.d, False);  // lets the server write out what it still holds
        Idle(20);
      }
    }
    TGpKeyboardHook hook;
    Clock::time_point released{};
    hook.OnKeyAction = [&](QObject*, int vk, uint16_t, uint8_t, bool, bool, bool, bool pressed, bool&) {
      if (vk == 27 && !pressed) released = Clock::now();
    };
    std::string error;
    hook.ActivateHook(error);
    if (!error.empty()) {
      std::printf("the hook did not start: %s\n", error.c_str());
      return 1;
    }
    Idle(100);
    for (int i = 0; i < presses; ++i) {
      kb.Send(true);
      Idle(50);
      released = {};
      const Clock::time_point sent = kb.Send(false);
      Idle(taken ? 50 : static_cast<int>(kMissed));
      hooked.push_back(released == Clock::time_point{} ? kMissed : Ms(released - sent));
      XSync(kb.d, False);
      Idle(20);
    }
    hook.DeactivateHook();
    if (taken) Print("X client", client);
    Print(taken ? "RECORD, taken" : "RECORD, not taken", record);
    Print(taken ? "hook, taken" : "hook, not taken", hooked);
  }
  return 0;
}
