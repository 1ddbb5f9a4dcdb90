// Drives X clients from outside, as a person would: finds windows by title, types with XTEST,
// clicks, asks a window to close (WM_DELETE_WINDOW). Also a plain X window of its own that
// takes the keyboard focus and logs the keys it receives. Under a window manager the client
// windows stand in the manager's frames; the driver finds them there, and tells their frames,
// their stacking and what the manager allows from outside.
#pragma once

#include <QRect>
#include <QSize>
#include <string>
#include <vector>

namespace test {

class XDriver {
 public:
  XDriver();  // throws when no X server answers
  ~XDriver();
  XDriver(const XDriver&) = delete;
  XDriver& operator=(const XDriver&) = delete;

  // Viewable top-level windows whose title is exactly the given text.
  std::vector<unsigned long> Windows(const std::string& title);
  // Waits until exactly one such window is viewable (or more, with atLeast) and returns the first.
  unsigned long WaitWindow(const std::string& title, int timeoutMs = 10000, size_t atLeast = 1);
  bool WaitGone(const std::string& title, int timeoutMs = 10000);
  QRect Geometry(unsigned long window);  // the client window's rectangle in root coordinates
  QRect Frame(unsigned long window);     // the rectangle of its frame, the client's without one

  // Whether a window manager runs on the display.
  bool HasWindowManager();
  // The names of the atoms in a window's ATOM-list property (_NET_WM_WINDOW_TYPE,
  // _NET_WM_ALLOWED_ACTIONS, _NET_WM_STATE...); empty when it has none.
  std::vector<std::string> Atoms(unsigned long window, const std::string& property);
  // The minimum and maximum size of WM_NORMAL_HINTS; empty sizes where the hints give none.
  QSize MinimumSize(unsigned long window);
  QSize MaximumSize(unsigned long window);
  // Whether a's frame stands above b's on the screen.
  bool IsAbove(unsigned long a, unsigned long b);
  // Asks the window manager to maximise a window, as its title bar's button does.
  void RequestMaximize(unsigned long window);
  // The window that the window manager has made active (0 when none).
  unsigned long ActiveWindow();

  // Activates a window: through the window manager where one runs (as a taskbar does, which
  // also raises it as far as its layer allows), else by raising it and giving it the focus.
  void Focus(unsigned long window);
  // Press and release a key by its keysym name ("F1", "Escape", "Return", "space"), with the
  // modifiers named (e.g. {"Shift_L"}) held around it.
  void Tap(const std::string& key, const std::vector<std::string>& modifiers = {});
  void Press(const std::string& key);
  void Release(const std::string& key);
  void Click(int x, int y);
  void Close(unsigned long window);

  // A window of the test's own, mapped and focused, that logs the keysyms pressed in it.
  unsigned long CreateKeyLogWindow(const std::string& title);
  std::vector<std::string> LoggedKeys();  // keysym names of KeyPress events so far

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace test
