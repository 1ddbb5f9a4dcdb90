#include "tests/support/xdriver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace test {

struct XDriver::Impl {
  Display* display = nullptr;
  Window logWindow = 0;
  std::vector<std::string> logged;
};

namespace {
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Title(Display* d, Window w) {
  Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && count > 0) {
    title.assign(reinterpret_cast<char*>(data), count);
  } else {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  if (data) XFree(data);
  return title;
}
}  // namespace

XDriver::XDriver() : impl_(new Impl) {
  // Xvfb refuses some connections made right after another closed: try again a little later.
  for (int attempt = 0; attempt < 20 && impl_->display == nullptr; ++attempt) {
    impl_->display = XOpenDisplay(nullptr);
    if (impl_->display == nullptr) Sleep(50);
  }
  if (impl_->display == nullptr) {
    delete impl_;
    throw std::runtime_error("no X server");
  }
}

XDriver::~XDriver() {
  if (impl_->logWindow) XDestroyWindow(impl_->display, impl_->logWindow);
  XCloseDisplay(impl_->display);
  delete impl_;
}

std::vector<unsigned long> XDriver::Windows(const std::string& title) {
  Display* d = impl_->display;
  std::vector<unsigned long> found;
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned int n = 0;
  XSync(d, False);
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return found;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (Title(d, children[i]) == title) found.push_back(children[i]);
  }
  if (children) XFree(children);
  return found;
}

unsigned long XDriver::WaitWindow(const std::string& title, int timeoutMs, size_t atLeast) {
  for (int waited = 0;; waited += 20) {
    const auto w = Windows(title);
    if (w.size() >= atLeast) return w.front();
    if (waited > timeoutMs) throw std::runtime_error("no window \"" + title + "\"");
    Sleep(20);
  }
}

bool XDriver::WaitGone(const std::string& title, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 20) {
    if (Windows(title).empty()) return true;
    Sleep(20);
  }
  return false;
}

QRect XDriver::Geometry(unsigned long window) {
  XWindowAttributes a;
  XGetWindowAttributes(impl_->display, window, &a);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(impl_->display, window, DefaultRootWindow(impl_->display), 0, 0, &x, &y, &child);
  return QRect(x, y, a.width, a.height);
}

void XDriver::Focus(unsigned long window) {
  XRaiseWindow(impl_->display, window);
  XSetInputFocus(impl_->display, window, RevertToParent, CurrentTime);
  XSync(impl_->display, False);
  Sleep(100);
}

namespace {
void Key(Display* d, const std::string& name, bool down) {
  const KeySym sym = XStringToKeysym(name.c_str());
  const KeyCode code = XKeysymToKeycode(d, sym);
  if (code == 0) throw std::runtime_error("no key " + name);
  XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  XSync(d, False);
}
}  // namespace

void XDriver::Press(const std::string& key) { Key(impl_->display, key, true); }
void XDriver::Release(const std::string& key) { Key(impl_->display, key, false); }

void XDriver::Tap(const std::string& key, const std::vector<std::string>& modifiers) {
  for (const auto& m : modifiers) Press(m);
  Press(key);
  Sleep(30);
  Release(key);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) Release(*it);
  Sleep(30);
}

void XDriver::Click(int x, int y) {
  Display* d = impl_->display;
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
  Sleep(50);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  Sleep(50);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  Sleep(50);
}

void XDriver::Close(unsigned long window) {
  Display* d = impl_->display;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
}

unsigned long XDriver::CreateKeyLogWindow(const std::string& title) {
  Display* d = impl_->display;
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 900, 600, 200, 100, 0, 0, 0xFFFFFF);
  XStoreName(d, w, title.c_str());
  XSelectInput(d, w, KeyPressMask | ExposureMask | StructureNotifyMask);
  XMapRaised(d, w);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify) break;
  }
  impl_->logWindow = w;
  Focus(w);
  return w;
}

std::vector<std::string> XDriver::LoggedKeys() {
  Display* d = impl_->display;
  XSync(d, False);
  while (XPending(d)) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == KeyPress) {
      const KeySym sym = XLookupKeysym(&e.xkey, 0);
      const char* name = XKeysymToString(sym);
      impl_->logged.push_back(name ? name : "?");
    }
  }
  return impl_->logged;
}

}  // namespace test
