// A system-wide keyboard hook, standing in for the GpSysHook component.
//
// ActivateHook loads the hook library (HookDLL, the X11 RECORD client library) with dlopen,
// opens two display connections of its own (RECORD's control and data connections) and starts
// a RECORD context for every client's key presses and releases on a thread of its own. Where
// the X Input library (libXi.so.6) and XInput 2 are there, it also takes raw key events, so that
// a key event reaches the hook at once even when the focused window selects none. Each key
// event then reaches OnKeyAction on the GUI thread, queued (so also inside modal loops), with:
//   VirtualKeyCode    the Windows virtual-key code of the key's keysym (group 0, level 0); the
//                     modifiers as VK_SHIFT, VK_CONTROL, VK_MENU, the side told by ScanCode and
//                     isExtendedKey, as a Windows keyboard hook reports them
//   RepeatCount       1
//   ScanCode          X keycode - 8 (the evdev scan code), truncated to a byte
//   isExtendedKey     the keys Windows marks extended (right Ctrl and Alt, the arrow and
//                     Ins/Del/Home/End/PgUp/PgDn clusters, keypad Enter and divide, NumLock, ...)
//   altIsDown         an Alt key is down, this event counted
//   keyWasDownBefore  the key was already down (auto-repeat); always true on a release
//   keyIsBeingPressed true on a press, false on a release
// Keys are never swallowed: RECORD only observes, and filterEvent is ignored.
// A held key gives repeated presses (keyWasDownBefore true) and one release; a server that
// reports auto-repeat as release and press with one timestamp has the pair folded into a
// repeated press. A release is passed on at once when the server has the key up; only a key
// that is down again holds its release back, at most about 15 ms, for that press.
// On failure (library, display or RECORD missing) the hook stays off and errorText says why;
// success empties errorText; while the hook is on, ActivateHook does nothing. DeactivateHook
// stops the context, joins the thread and frees everything; no event is delivered afterwards,
// not even one queued before. While the hook is off it does nothing.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

using TGpKeyboardNotifyEvent =
    std::function<void(QObject* Sender, int VirtualKeyCode, uint16_t RepeatCount, uint8_t ScanCode, bool isExtendedKey,
                       bool altIsDown, bool keyWasDownBefore, bool keyIsBeingPressed, bool& filterEvent)>;

class TGpKeyboardHook : public QObject {
 public:
  explicit TGpKeyboardHook(QObject* parent = nullptr);
  ~TGpKeyboardHook() override;

  std::string HookDLL = "libXtst.so.6";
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

// Whether Windows marks the key of this keysym as an extended key.
bool IsExtendedKeysym(unsigned long keysym);
