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

namespace {
// Windows come and go while the driver looks at them: a request about one that has just gone
// fails, and the caller sees an empty answer instead of the process ending.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

XDriver::XDriver() : impl_(new Impl) {
  XSetErrorHandler(IgnoreXError);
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

namespace {
std::vector<Window> Children(Display* d, Window w) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  std::vector<Window> list;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) list.assign(children, children + n);
  if (children) XFree(children);
  return list;  // bottom to top
}

// The root's child that holds a window: its frame under a window manager, else itself.
Window TopLevel(Display* d, Window w) {
  for (;;) {
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return w;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

bool Viewable(Display* d, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}
}  // namespace

std::vector<unsigned long> XDriver::Windows(const std::string& title) {
  Display* d = impl_->display;
  std::vector<unsigned long> found;
  XSync(d, False);
  // Top-level windows, or under a window manager the clients inside its frames.
  for (Window top : Children(d, DefaultRootWindow(d))) {
    if (!Viewable(d, top)) continue;
    if (Title(d, top) == title) {
      found.push_back(top);
      continue;
    }
    for (Window client : Children(d, top))
      if (Viewable(d, client) && Title(d, client) == title) found.push_back(client);
  }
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

QRect XDriver::Frame(unsigned long window) { return Geometry(TopLevel(impl_->display, window)); }

bool XDriver::HasWindowManager() {
  Display* d = impl_->display;
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const bool has = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                      &after, &data) == Success &&
                   data != nullptr && count == 1;
  if (data) XFree(data);
  return has;
}

std::vector<std::string> XDriver::Atoms(unsigned long window, const std::string& property) {
  Display* d = impl_->display;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<std::string> names;
  if (XGetWindowProperty(d, window, XInternAtom(d, property.c_str(), False), 0, 1024, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(d, atoms[i]);
      names.emplace_back(name ? name : "");
      if (name) XFree(name);
    }
  }
  if (data) XFree(data);
  return names;
}

namespace {
XSizeHints NormalHints(Display* d, Window w) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(d, w, &hints, &supplied)) hints.flags = 0;
  return hints;
}
}  // namespace

QSize XDriver::MinimumSize(unsigned long window) {
  const XSizeHints h = NormalHints(impl_->display, window);
  return (h.flags & PMinSize) ? QSize(h.min_width, h.min_height) : QSize();
}

QSize XDriver::MaximumSize(unsigned long window) {
  const XSizeHints h = NormalHints(impl_->display, window);
  return (h.flags & PMaxSize) ? QSize(h.max_width, h.max_height) : QSize();
}

bool XDriver::IsAbove(unsigned long a, unsigned long b) {
  Display* d = impl_->display;
  XSync(d, False);
  const Window fa = TopLevel(d, a), fb = TopLevel(d, b);
  int ia = -1, ib = -1, i = 0;
  for (Window w : Children(d, DefaultRootWindow(d))) {
    if (w == fa) ia = i;
    if (w == fb) ib = i;
    ++i;
  }
  return ia >= 0 && ib >= 0 && ia > ib;
}

namespace {
// A client message to the root window, as the window manager's clients send them.
void SendToRoot(Display* d, Window window, const char* type, long l0, long l1 = 0, long l2 = 0, long l3 = 0) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, type, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(d, False);
}
}  // namespace

void XDriver::RequestMaximize(unsigned long window) {
  Display* d = impl_->display;
  const long add = 1;
  SendToRoot(d, window, "_NET_WM_STATE", add, static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
             static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2);
}

unsigned long XDriver::ActiveWindow() {
  Display* d = impl_->display;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  unsigned long active = 0;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr && count == 1)
    active = *reinterpret_cast<const Window*>(data);
  if (data) XFree(data);
  return active;
}

void XDriver::Focus(unsigned long window) {
  Display* d = impl_->display;
  if (HasWindowManager()) {
    SendToRoot(d, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);  // 2: a pager or taskbar asks
    for (int i = 0; i < 50 && ActiveWindow() != window; ++i) Sleep(20);
  } else {
    XRaiseWindow(d, window);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
  }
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
