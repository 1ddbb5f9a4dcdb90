// Drives X clients from outside, as a person would: finds windows by title, types with XTEST,
// clicks, asks a window to close (WM_DELETE_WINDOW). Also a plain X window of its own that
// takes the keyboard focus and logs the keys it receives.
#pragma once

#include <QRect>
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
  QRect Geometry(unsigned long window);  // outer rectangle in root coordinates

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
