// A system-wide keyboard hook, standing in for the GpSysHook component.
//
// ActivateHook loads the hook library (HookDLL) with dlopen, opens a display connection of its
// own and starts an X11 RECORD context on a thread of its own. Every key press and release on
// the X server then reaches OnKeyAction on the GUI thread, queued (so also inside modal loops),
// with the X keysym mapped to its Windows virtual-key code. Keys are never swallowed: RECORD
// only observes. A held key gives repeated presses (keyWasDownBefore true) and one release.
// On failure (library, display or RECORD missing) the hook stays off and errorText says why;
// while the hook is on, ActivateHook does nothing. DeactivateHook ends the delivery, joins the
// thread and frees everything; while the hook is off it does nothing.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

using TGpKeyboardNotifyEvent =
    std::function<void(QObject* Sender, int VirtualKeyCode, uint16_t RepeatCount, uint8_t ScanCode,
                       bool isExtendedKey, bool altIsDown, bool keyWasDownBefore,
                       bool keyIsBeingPressed, bool& filterEvent)>;

class TGpKeyboardHook : public QObject {
 public:
  explicit TGpKeyboardHook(QObject* parent = nullptr);
  ~TGpKeyboardHook() override;

  std::string HookDLL = "libXtst.so.6";
  bool AllowFiltering = true;
  TGpKeyboardNotifyEvent OnKeyAction;

  void ActivateHook(std::string& errorText);
  void DeactivateHook();
  bool Active() const { return active_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool active_ = false;
};

// Windows virtual-key code for an X keysym, 0 where there is none.
int VirtualKeyFromKeysym(unsigned long keysym);
