// The global keyboard hook on a real X server (Xvfb), with key events injected through XTEST.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mci.h"
#include "player/extcontrol.h"
#include "player/main.h"
#include "tests/support/support.h"
#include "vcl/application.h"

// X11 last: its macros clash with Qt's names.
#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace test;

namespace {

const QString kInfo = "You must deactivate the keyboard hook before you can record anything";
const QString kNotPlayed = "Could not play the specified sound. Please recheck the\rfilepath in the configurations.";

// A connection of the test's own that types through XTEST, as a keyboard would.
class Keyboard {
 public:
  Keyboard() : d_(XOpenDisplay(nullptr)) {}
  ~Keyboard() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  bool ok() const {
    int a, b, c, e;
    return d_ != nullptr && XTestQueryExtension(d_, &a, &b, &c, &e);
  }
  unsigned Code(KeySym sym) const { return XKeysymToKeycode(d_, sym); }
  void Down(KeySym sym) { Send(sym, true); }
  void Up(KeySym sym) { Send(sym, false); }
  // As a keyboard device sends a key: the server answers nothing to the sending client, so
  // what it flushes is only what the event itself causes.
  void DeviceDown(KeySym sym) { Send(sym, true, false); }
  void DeviceUp(KeySym sym) { Send(sym, false, false); }
  // Press and release apart, as a hand does, with the press handled in between; else the
  // hook's release may open a box before Qt has read the press, which the box then blocks.
  void Tap(KeySym sym) {
    Down(sym);
    Pump(50);
    Up(sym);
  }
  Display* display() const { return d_; }
  // Gives a top-level window the X keyboard focus, as a window manager would on a click;
  // with no window manager running, Qt's own activation leaves the focus where it is.
  bool Focus(QWidget* w) {
    w->show();
    if (!QTest::qWaitForWindowExposed(w)) return false;
    // A box closed just before may still hand the focus back to the root; set it until it stays.
    for (int i = 0; i < 20; ++i) {
      XSetInputFocus(d_, w->winId(), RevertToParent, CurrentTime);
      XSync(d_, False);
      Pump(100);
      Window focus;
      int revert;
      XGetInputFocus(d_, &focus, &revert);
      if (focus == w->winId() && QApplication::activeWindow() == w) return true;
    }
    return false;
  }

 private:
  void Send(KeySym sym, bool press, bool roundTrip = true) {
    XTestFakeKeyEvent(d_, Code(sym), press ? True : False, CurrentTime);
    if (roundTrip)
      XSync(d_, False);
    else
      XFlush(d_);
  }
  Display* d_;
};

bool ServerMissing() {
  Keyboard k;
  return !k.ok();
}

#define REQUIRE_XSERVER() QUORVEL_SKIP_UNLESS(!ServerMissing(), "no X server with XTEST on DISPLAY")

// Lets the GUI thread sleep in its event loop for a while, handling whatever comes.
void Idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// A top-level window of another X client, which takes the keyboard focus and selects the
// given key events.
class OtherProgramWindow {
 public:
  explicit OtherProgramWindow(long eventMask) : d_(XOpenDisplay(nullptr)) {
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 600, 600, 100, 100, 0, 0, 0);
    XSelectInput(d_, w_, eventMask);
    XMapRaised(d_, w_);
    XSync(d_, False);
  }
  ~OtherProgramWindow() {
    XDestroyWindow(d_, w_);
    XCloseDisplay(d_);
  }
  bool Focus() {
    for (int i = 0; i < 20; ++i) {
      XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
      XSync(d_, False);
      Idle(50);
      Window focus;
      int revert;
      XGetInputFocus(d_, &focus, &revert);
      if (focus == w_) return true;
    }
    return false;
  }
  // The key events it has received so far.
  std::vector<XKeyEvent> Keys() {
    std::vector<XKeyEvent> keys;
    XSync(d_, False);
    while (XPending(d_) > 0) {
      XEvent ev;
      XNextEvent(d_, &ev);
      if (ev.type == KeyPress || ev.type == KeyRelease) keys.push_back(ev.xkey);
    }
    return keys;
  }

 private:
  Display* d_;
  Window w_ = 0;
};

struct Event {
  int vk;
  uint16_t repeat;
  uint8_t scan;
  bool extended, alt, wasDown, pressed;
};

// A hook of the test's own that records what it reports.
struct RecordingHook {
  TGpKeyboardHook hook;
  std::vector<Event> events;
  RecordingHook() {
    hook.OnKeyAction = [this](QObject* sender, int vk, uint16_t repeat, uint8_t scan, bool ext, bool alt, bool wasDown,
                              bool pressed, bool& filter) {
      EXPECT_EQ(sender, &hook);
      EXPECT_FALSE(filter);
      events.push_back({vk, repeat, scan, ext, alt, wasDown, pressed});
    };
  }
  std::string Activate() {
    std::string text = "before";
    hook.ActivateHook(text);
    return text;
  }
  // Events of one virtual key.
  std::vector<Event> Of(int vk) const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.vk == vk) out.push_back(e);
    return out;
  }
};

// ---------------------------------------------------------------------------------------------
// Activation.

// Starts an X server without the RECORD extension for as long as it lives.
class ServerWithoutRecord {
 public:
  ServerWithoutRecord() {
    int n = 150;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      ++n;
    display_ = ":" + std::to_string(n);
    process_.start("Xvfb", {QString::fromStdString(display_), "-extension", "RECORD", "-nolisten", "tcp"});
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~ServerWithoutRecord() {
    process_.terminate();
    process_.waitForFinished(3000);
  }
  const std::string& display() const { return display_; }

 private:
  QProcess process_;
  std::string display_;
};

struct FailureRow {
  const char* name;
  const char* library;  // HookDLL
  const char* display;  // DISPLAY during activation; nullptr keeps it, "" starts a server without RECORD
};

class HookActivationFails : public ::testing::TestWithParam<FailureRow> {};

TEST_P(HookActivationFails, LeavesTheHookOffWithAReason) {
  REQUIRE_XSERVER();
  const FailureRow& row = GetParam();
  const std::string saved = std::getenv("DISPLAY");
  std::unique_ptr<ServerWithoutRecord> bare;
  if (row.display != nullptr && *row.display == '\0') {
    bare = std::make_unique<ServerWithoutRecord>();
    setenv("DISPLAY", bare->display().c_str(), 1);
  } else if (row.display != nullptr) {
    setenv("DISPLAY", row.display, 1);
  }
  RecordingHook h;
  h.hook.HookDLL = row.library;
  const std::string text = h.Activate();
  setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_FALSE(h.hook.Active());
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text, "before");
  // Nothing is left half started: the same hook activates once the cause is gone.
  h.hook.HookDLL = "libXtst.so.6";
  EXPECT_EQ(h.Activate(), "");
  EXPECT_TRUE(h.hook.Active());
  h.hook.DeactivateHook();
}

INSTANTIATE_TEST_SUITE_P(Causes, HookActivationFails,
                         ::testing::Values(FailureRow{"MissingLibrary", "libquorvel-missing.so.1", nullptr},
                                           FailureRow{"LibraryWithoutRecordClient", "libm.so.6", nullptr},
                                           FailureRow{"NoDisplay", "libXtst.so.6", ":4711"},
                                           FailureRow{"ServerWithoutRecord", "libXtst.so.6", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HookActivation, OnOffAndAgain) {
  REQUIRE_XSERVER();
  Keyboard kb;
  RecordingHook h;
  EXPECT_EQ(h.Activate(), "");
  EXPECT_TRUE(h.hook.Active());
  std::string text = "kept";
  h.hook.ActivateHook(text);  // while on: nothing, the text untouched
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(h.hook.Active());
  kb.Tap(XK_F5);
  ASSERT_TRUE(WaitFor([&] { return h.Of(116).size() == 2; }, 3000));
  h.hook.DeactivateHook();
  EXPECT_FALSE(h.hook.Active());
  h.hook.DeactivateHook();
  EXPECT_FALSE(h.hook.Active());
  h.events.clear();
  kb.Tap(XK_F5);
  Pump(200);
  EXPECT_TRUE(h.events.empty());
  // A second activation delivers again, each key once.
  EXPECT_EQ(h.Activate(), "");
  kb.Tap(XK_F6);
  ASSERT_TRUE(WaitFor([&] { return h.Of(117).size() == 2; }, 3000));
  Pump(100);
  EXPECT_EQ(h.Of(117).size(), 2u);
}

TEST(HookActivation, NothingQueuedIsDeliveredAfterDeactivation) {
  REQUIRE_XSERVER();
  Keyboard kb;
  RecordingHook h;
  ASSERT_EQ(h.Activate(), "");
  kb.Down(XK_F9);
  kb.Up(XK_F9);
  // Let the hook's thread queue the events, without handling them on this thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  h.hook.DeactivateHook();
  Pump(200);
  EXPECT_TRUE(h.events.empty());
}

// ---------------------------------------------------------------------------------------------
// What the hook reports of one key.

struct KeyRow {
  const char* name;
  KeySym keysym;
  int vk;
  bool extended;
};

class HookReportsKey : public ::testing::TestWithParam<KeyRow> {};

TEST_P(HookReportsKey, PressThenRelease) {
  REQUIRE_XSERVER();
  const KeyRow& row = GetParam();
  Keyboard kb;
  const unsigned code = kb.Code(row.keysym);
  ASSERT_NE(code, 0u) << "no keycode for " << row.name;
  RecordingHook h;
  ASSERT_EQ(h.Activate(), "");
  kb.Tap(row.keysym);
  ASSERT_TRUE(WaitFor([&] { return h.events.size() >= 2; }, 3000));
  Pump(50);
  h.hook.DeactivateHook();
  ASSERT_EQ(h.events.size(), 2u);
  for (const Event& e : h.events) {
    EXPECT_EQ(e.vk, row.vk);
    EXPECT_EQ(e.repeat, 1);
    EXPECT_EQ(e.scan, static_cast<uint8_t>(code - 8));
    EXPECT_EQ(e.extended, row.extended);
  }
  EXPECT_TRUE(h.events[0].pressed);
  EXPECT_FALSE(h.events[0].wasDown);
  EXPECT_FALSE(h.events[1].pressed);
  EXPECT_TRUE(h.events[1].wasDown);
  const bool alt = row.vk == 18;
  EXPECT_EQ(h.events[0].alt, alt);  // Alt itself: down as it goes down
  EXPECT_FALSE(h.events[1].alt);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HookReportsKey,
    ::testing::Values(KeyRow{"Escape", XK_Escape, 27, false}, KeyRow{"F1", XK_F1, 112, false},
                      KeyRow{"F7", XK_F7, 118, false}, KeyRow{"F12", XK_F12, 123, false},
                      KeyRow{"LetterA", XK_a, 'A', false}, KeyRow{"Digit5", XK_5, '5', false},
                      KeyRow{"Space", XK_space, 32, false}, KeyRow{"Return", XK_Return, 13, false},
                      KeyRow{"RightArrow", XK_Right, 39, true}, KeyRow{"Insert", XK_Insert, 45, true},
                      KeyRow{"PageDown", XK_Next, 34, true}, KeyRow{"KeypadEnter", XK_KP_Enter, 13, true},
                      KeyRow{"KeypadDivide", XK_KP_Divide, 111, true},
                      KeyRow{"KeypadSevenAsHome", XK_KP_Home, 36, false},
                      KeyRow{"KeypadMultiply", XK_KP_Multiply, 106, false}, KeyRow{"ShiftLeft", XK_Shift_L, 16, false},
                      KeyRow{"ShiftRight", XK_Shift_R, 16, false}, KeyRow{"ControlLeft", XK_Control_L, 17, false},
                      KeyRow{"ControlRight", XK_Control_R, 17, true}, KeyRow{"AltLeft", XK_Alt_L, 18, false},
                      KeyRow{"NumLock", XK_Num_Lock, 144, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HookEvents, AltIsToldWhileHeld) {
  REQUIRE_XSERVER();
  Keyboard kb;
  RecordingHook h;
  ASSERT_EQ(h.Activate(), "");
  kb.Down(XK_Alt_L);
  kb.Tap(XK_F4);
  kb.Up(XK_Alt_L);
  kb.Down(XK_Control_L);
  kb.Tap(XK_F3);
  kb.Up(XK_Control_L);
  ASSERT_TRUE(WaitFor([&] { return h.events.size() >= 8; }, 3000));
  h.hook.DeactivateHook();
  ASSERT_EQ(h.Of(115).size(), 2u);
  for (const Event& e : h.Of(115)) EXPECT_TRUE(e.alt);
  ASSERT_EQ(h.Of(114).size(), 2u);
  for (const Event& e : h.Of(114)) EXPECT_FALSE(e.alt);
}

TEST(HookEvents, HeldKeyRepeatsPressesAndReleasesOnce) {
  REQUIRE_XSERVER();
  Keyboard kb;
  XKeyboardState state;
  XGetKeyboardControl(kb.display(), &state);
  ASSERT_TRUE(state.global_auto_repeat == AutoRepeatModeOn);
  RecordingHook h;
  ASSERT_EQ(h.Activate(), "");
  kb.Down(XK_F1);
  Pump(1200);  // well past the auto-repeat delay
  kb.Up(XK_F1);
  ASSERT_TRUE(WaitFor([&] { return !h.Of(112).empty() && !h.Of(112).back().pressed; }, 3000));
  Pump(100);
  h.hook.DeactivateHook();
  const std::vector<Event> f1 = h.Of(112);
  ASSERT_GE(f1.size(), 3u);  // a press, at least one repeat, the release
  EXPECT_FALSE(f1.front().wasDown);
  for (size_t i = 0; i + 1 < f1.size(); ++i) {
    EXPECT_TRUE(f1[i].pressed) << i;
    if (i > 0) {
      EXPECT_TRUE(f1[i].wasDown) << i;
    }
  }
  EXPECT_FALSE(f1.back().pressed);
}

// A server may tell an auto-repeat as a release and a press of the key at one instant. XTEST
// makes such a pair when both events reach the server in one go, within one millisecond; the
// focused window tells by the events' times whether they came out at one instant.
TEST(HookEvents, ReleaseAndPressAtOneInstantAreOneRepeatedPress) {
  REQUIRE_XSERVER();
  Keyboard kb;
  OtherProgramWindow other(KeyPressMask | KeyReleaseMask);
  ASSERT_TRUE(other.Focus());
  const unsigned code = kb.Code(XK_F6);
  bool tried = false;
  for (int attempt = 0; attempt < 10 && !tried; ++attempt) {
    RecordingHook h;
    ASSERT_EQ(h.Activate(), "");
    kb.Down(XK_F6);
    Pump(50);
    XTestFakeKeyEvent(kb.display(), code, False, CurrentTime);
    XTestFakeKeyEvent(kb.display(), code, True, CurrentTime);
    XSync(kb.display(), False);
    Pump(50);
    kb.Up(XK_F6);
    ASSERT_TRUE(WaitFor([&] { return !h.Of(117).empty() && !h.Of(117).back().pressed; }, 3000));
    Pump(50);
    h.hook.DeactivateHook();
    const std::vector<XKeyEvent> keys = other.Keys();
    ASSERT_EQ(keys.size(), 4u);
    if (keys[1].time != keys[2].time) continue;  // two instants: a real release and press
    tried = true;
    const std::vector<Event> f6 = h.Of(117);
    ASSERT_EQ(f6.size(), 3u);
    EXPECT_TRUE(f6[0].pressed);
    EXPECT_FALSE(f6[0].wasDown);
    EXPECT_TRUE(f6[1].pressed);
    EXPECT_TRUE(f6[1].wasDown);
    EXPECT_FALSE(f6[2].pressed);
  }
  EXPECT_TRUE(tried) << "the server never stamped the release and the press alike";
}

TEST(HookEvents, TheFocusedWindowStillGetsTheKeys) {
  REQUIRE_XSERVER();
  Keyboard kb;
  QLineEdit edit;
  ASSERT_TRUE(kb.Focus(&edit));
  RecordingHook h;
  ASSERT_EQ(h.Activate(), "");
  kb.Tap(XK_q);
  kb.Tap(XK_r);
  ASSERT_TRUE(WaitFor([&] { return edit.text() == "qr" && h.events.size() == 4; }, 3000))
      << edit.text().toStdString() << " " << h.events.size();
  h.hook.DeactivateHook();
  EXPECT_EQ(h.Of('Q').size(), 2u);
  EXPECT_EQ(h.Of('R').size(), 2u);

  // A plain X client of another connection gets its KeyPress too.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 100, 100, 0, 0, 0);
  XSelectInput(d, w, KeyPressMask | ExposureMask);
  XMapRaised(d, w);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  ASSERT_EQ(h.Activate(), "");
  kb.Tap(XK_F3);
  bool got = false;
  for (int i = 0; i < 300 && !got; ++i) {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == KeyPress && ev.xkey.keycode == kb.Code(XK_F3)) got = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(got);
  EXPECT_TRUE(WaitFor([&] { return h.Of(114).size() == 2; }, 3000));
  h.hook.DeactivateHook();
  XDestroyWindow(d, w);
  XCloseDisplay(d);
}

// ---------------------------------------------------------------------------------------------
// The program with the hook switched on in the external-control dialog. Plays are counted by
// button clicks; with no MCI each play ends in the "Could not play" box (and a stopped
// recording in "Could not save"), and playIndex tells which message it was.

class HookedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_XSERVER();
    WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path()));
    std::filesystem::create_directory(dir.file("sounds"));
    for (int i = 1; i <= 7; ++i) WriteToneWav(dir.file("sounds/msg" + std::to_string(i) + ".wav"), 0.1);
    program = std::make_unique<Program>(dir.path());
    for (int i = 0; i < 7; ++i)
      QObject::connect(frmMain->msgButtons[i], &QPushButton::clicked, [this, i] { ++clicks[i]; });
    frmMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
  }
  void TearDown() override {
    if (frmMain != nullptr) frmMain->Hook->DeactivateHook();
    program.reset();
  }
  void HookOnThroughDialog() {
    frmMain->Externcontrol1->trigger();
    frmExtControl->chkHook->setChecked(true);
    frmExtControl->knOK->click();
    ASSERT_TRUE(frmMain->Hook->Active());
  }
  void ActivateMain() { ASSERT_TRUE(kb.Focus(frmMain)); }
  int total() const {
    int n = 0;
    for (int c : clicks) n += c;
    return n;
  }

  TempFolder dir;
  std::unique_ptr<Program> program;
  BoxWatcher boxes;
  int clicks[7] = {};
  Keyboard kb;
};

struct HookedKeyRow {
  const char* name;
  KeySym keysym;
  int message;  // index of the message that plays
};

class HookedKey : public HookedProgram, public ::testing::WithParamInterface<HookedKeyRow> {};

TEST_P(HookedKey, PlaysOnceOnRelease) {
  HookOnThroughDialog();
  ActivateMain();
  kb.Down(GetParam().keysym);
  Pump(200);
  EXPECT_EQ(total(), 0);  // nothing on the press
  kb.Up(GetParam().keysym);
  ASSERT_TRUE(WaitFor([&] { return total() == 1; }, 3000));
  Pump(200);
  EXPECT_EQ(total(), 1);
  EXPECT_EQ(clicks[GetParam().message], 1);
  EXPECT_EQ(frmMain->playIndex, GetParam().message);
  EXPECT_EQ(boxes.texts(), QStringList{kNotPlayed});
}

INSTANTIATE_TEST_SUITE_P(Keys, HookedKey,
                         ::testing::Values(HookedKeyRow{"F1", XK_F1, 0}, HookedKeyRow{"F3", XK_F3, 2},
                                           HookedKeyRow{"F7", XK_F7, 6}, HookedKeyRow{"F8", XK_F8, 0},
                                           HookedKeyRow{"F9", XK_F9, 0}, HookedKeyRow{"F10", XK_F10, 0},
                                           HookedKeyRow{"F11", XK_F11, 0}, HookedKeyRow{"F12", XK_F12, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HookedProgram, HeldKeyPlaysOnce) {
  HookOnThroughDialog();
  ActivateMain();
  kb.Down(XK_F2);
  Pump(1200);
  EXPECT_EQ(total(), 0);
  kb.Up(XK_F2);
  ASSERT_TRUE(WaitFor([&] { return total() == 1; }, 3000));
  Pump(200);
  EXPECT_EQ(clicks[1], 1);
  EXPECT_EQ(total(), 1);
}

TEST_F(HookedProgram, ModifiersDoNotChangeAHookedKey) {
  HookOnThroughDialog();
  QLineEdit other;
  ASSERT_TRUE(kb.Focus(&other));
  kb.Down(XK_Alt_L);
  kb.Tap(XK_F4);
  kb.Up(XK_Alt_L);
  kb.Down(XK_Control_L);
  kb.Down(XK_Shift_L);
  kb.Tap(XK_F5);
  kb.Up(XK_Shift_L);
  kb.Up(XK_Control_L);
  ASSERT_TRUE(WaitFor([&] { return total() == 2; }, 3000));
  Pump(200);
  EXPECT_EQ(clicks[3], 1);
  EXPECT_EQ(clicks[4], 1);
}

TEST_F(HookedProgram, EscFromAnyWindowStops) {
  HookOnThroughDialog();
  frmMain->TimerAutoCQ->start();
  // Our own dialog: Esc neither closes it nor is lost.
  frmMain->Externcontrol1->trigger();
  ASSERT_TRUE(kb.Focus(frmExtControl));
  kb.Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([] { return frmMain->playIndex == 99; }, 3000));
  EXPECT_FALSE(frmMain->TimerAutoCQ->isActive());
  EXPECT_TRUE(frmExtControl->isVisible());
  frmExtControl->knCancel->click();
  // Another program's window, which still gets the key.
  frmMain->playIndex = 0;
  frmMain->LEDRecord->setActive(true);  // a recording runs: Esc stops that first
  QLineEdit other;
  ASSERT_TRUE(kb.Focus(&other));
  kb.Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([] { return !frmMain->LEDRecord->Active(); }, 3000));
  EXPECT_EQ(frmMain->recordIndex, 99);
  EXPECT_EQ(frmMain->playIndex, 0);
  kb.Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([] { return frmMain->playIndex == 99; }, 3000));
  EXPECT_EQ(total(), 0);
  // With no MCI the stopped recording cannot be saved, which its box says; nothing else.
  const std::string target = std::filesystem::canonical(dir.path()).string() + "/sounds/msg1.wav";
  EXPECT_EQ(boxes.texts(), QStringList{QString::fromStdString("Could not save the recording to " + target + ".")});
}

TEST_F(HookedProgram, MainWindowKeysActOnceThroughTheHook) {
  HookOnThroughDialog();
  ActivateMain();
  kb.Tap(XK_F3);
  ASSERT_TRUE(WaitFor([&] { return total() == 1; }, 3000));
  Pump(300);
  EXPECT_EQ(clicks[2], 1);
  // Shift+F3: the key-down shows the information box, the release plays message 3.
  boxes.clear();
  ActivateMain();
  kb.Down(XK_Shift_L);
  kb.Tap(XK_F3);
  kb.Up(XK_Shift_L);
  ASSERT_TRUE(WaitFor([&] { return clicks[2] == 2 && boxes.texts().size() == 2; }, 3000))
      << clicks[2] << " " << boxes.texts().join("|").toStdString();
  Pump(300);
  EXPECT_EQ(boxes.texts(), (QStringList{kInfo, kNotPlayed}));
  EXPECT_EQ(boxes.boxes()[0].title, "Information");
  EXPECT_FALSE(frmMain->LEDRecord->Active());
  EXPECT_EQ(total(), 2);
}

// Qt Test's own key events reach only the main window's key handler, not the hook.
struct WindowKeyRow {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  bool infoBox;
};

class HookOnWindowKey : public HookedProgram, public ::testing::WithParamInterface<WindowKeyRow> {};

TEST_P(HookOnWindowKey, OnlyRecordingIsRefused) {
  HookOnThroughDialog();
  QTest::keyClick(frmMain, GetParam().key, GetParam().modifiers);
  Pump(50);
  EXPECT_EQ(boxes.texts(), GetParam().infoBox ? QStringList{kInfo} : QStringList{});
  EXPECT_FALSE(frmMain->LEDRecord->Active());
  EXPECT_EQ(frmMain->recordIndex, 0);
  EXPECT_EQ(frmMain->playIndex, 0);
  EXPECT_EQ(total(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, HookOnWindowKey,
                         ::testing::Values(WindowKeyRow{"ShiftF1", Qt::Key_F1, Qt::ShiftModifier, true},
                                           WindowKeyRow{"ShiftF7", Qt::Key_F7, Qt::ShiftModifier, true},
                                           WindowKeyRow{"F2", Qt::Key_F2, Qt::NoModifier, false},
                                           WindowKeyRow{"CtrlShiftF2", Qt::Key_F2,
                                                        Qt::ControlModifier | Qt::ShiftModifier, false},
                                           WindowKeyRow{"Esc", Qt::Key_Escape, Qt::NoModifier, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HookedProgram, DialogSwitchesTheHookByItsTable) {
  TfrmExtControl* dlg = frmExtControl;
  auto ok = [&](bool ticked) {
    frmMain->Externcontrol1->trigger();
    dlg->chkHook->setChecked(ticked);
    dlg->knOK->click();
    EXPECT_FALSE(dlg->isVisible());
    return frmMain->Hook->Active();
  };
  EXPECT_FALSE(ok(false));  // unticked, off: stays off
  EXPECT_TRUE(ok(true));    // ticked, off: on
  EXPECT_TRUE(ok(true));    // ticked, on: unchanged
  EXPECT_FALSE(ok(false));  // unticked, on: off
  // Tick and Cancel: nothing changes but the box, which the next opening shows ticked.
  frmMain->Externcontrol1->trigger();
  dlg->chkHook->setChecked(true);
  dlg->knCancel->click();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_FALSE(frmMain->Hook->Active());
  frmMain->Externcontrol1->trigger();
  EXPECT_TRUE(dlg->chkHook->isChecked());
  dlg->knOK->click();
  EXPECT_TRUE(frmMain->Hook->Active());
  EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(HookedProgram, ClosingTheMainWindowSwitchesTheHookOff) {
  HookOnThroughDialog();
  frmMain->close();
  EXPECT_FALSE(frmMain->Hook->Active());
  kb.Tap(XK_F3);
  Pump(300);
  EXPECT_EQ(total(), 0) << "a key through the hook still played after the close";
}

TEST_F(HookedProgram, UnloadableHookLibraryIsSilent) {
  frmMain->Hook->HookDLL = "libquorvel-missing.so.1";
  frmMain->Externcontrol1->trigger();
  frmExtControl->chkHook->setChecked(true);
  frmExtControl->knOK->click();
  Pump(100);
  EXPECT_FALSE(frmMain->Hook->Active());
  EXPECT_FALSE(frmExtControl->isVisible());
  EXPECT_TRUE(boxes.texts().isEmpty());
  frmMain->Externcontrol1->trigger();
  EXPECT_TRUE(frmExtControl->chkHook->isChecked());
  frmExtControl->knCancel->click();
  // The main window's keys act as with the hook off, recording included: Shift+F2 starts
  // recording message 2 (which, with no MCI here, is refused with its box) rather than
  // telling the operator to switch the hook off.
  // The key goes where the keyboard would send it: the window's focused control, if any.
  QTest::keyClick(frmMain->focusWidget() ? frmMain->focusWidget() : frmMain, Qt::Key_F2, Qt::ShiftModifier);
  EXPECT_EQ(frmMain->recordIndex, 1);
  EXPECT_TRUE(WaitFor([this] { return !boxes.texts().isEmpty(); }, 1000));
  EXPECT_EQ(boxes.texts(), QStringList{"Could not start the recording. Please check the sound input."});
  // And nothing plays from the X keyboard.
  kb.Tap(XK_F3);
  Pump(300);
  EXPECT_EQ(total(), 0);
}

// ---------------------------------------------------------------------------------------------
// How soon Esc stops a playing message. Released in another program's window, through the hook,
// it stops it about as soon as Esc pressed in the main window with the hook off. Each acting key
// event is stamped as it is sent; the stop is PTT's release on the simulated port. The two ways
// take turns, so load falls on both alike, and between the events the GUI thread sleeps in its
// event loop, as in a real run.

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Figures(const std::vector<double>& v) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  char text[96];
  std::snprintf(text, sizeof text, "median %.1f ms, %.1f to %.1f", Median(v), *lo, *hi);
  return text;
}

struct OtherWindowRow {
  const char* name;
  long eventMask;  // what the focused window of the other program selects
};
QUORVEL_PRINT_AS_NAME(OtherWindowRow)

class EscStopsTheMessage : public ::testing::TestWithParam<OtherWindowRow> {
 protected:
  using Clock = std::chrono::steady_clock;
  static constexpr uint16_t kControl = 890;  // LPT1's control register; PTT is bit 2

  void SetUp() override {
    REQUIRE_XSERVER();
    QUORVEL_SKIP_UNLESS(SoundServerAnswers(), "no PulseAudio server (start scripts/services.sh)");
    WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "0"));
    std::filesystem::create_directory(dir.file("sounds"));
    for (int i = 1; i <= 7; ++i) WriteToneWav(dir.file("sounds/msg" + std::to_string(i) + ".wav"), 5.0);
    program = std::make_unique<Program>(dir.path(), &mci);
    frmMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
  }
  void TearDown() override {
    if (frmMain != nullptr) frmMain->Hook->DeactivateHook();
    program.reset();
  }

  // Plays message 1, then stops it with Esc typed as on a keyboard; returns the milliseconds
  // from the acting key event (the press in the main window, the release through the hook) to
  // PTT's release.
  double Stop(bool throughHook) {
    frmMain->msgButtons[0]->click();
    Idle(200);
    EXPECT_TRUE(frmMain->LEDPtt->Active()) << "the message is not playing";
    Clock::time_point sent;
    if (throughHook) {
      kb.DeviceDown(XK_Escape);
      Idle(50);
      sent = Clock::now();
      kb.DeviceUp(XK_Escape);
    } else {
      sent = Clock::now();
      kb.DeviceDown(XK_Escape);
      Idle(50);
      kb.DeviceUp(XK_Escape);
    }
    Idle(300);
    XSync(kb.display(), False);  // whatever the server still holds is delivered now
    Idle(50);
    EXPECT_FALSE(frmMain->LEDPtt->Active()) << "Esc did not stop the message";
    std::lock_guard<std::mutex> guard(program->port->lock);
    for (const TSimulatedPort::Access& a : program->port->log)
      if (a.kind == TSimulatedPort::Access::kWrite && a.address == kControl && (a.value & 4) == 0 && a.when >= sent)
        return std::chrono::duration<double, std::milli>(a.when - sent).count();
    return 1e6;
  }

  TempFolder dir;
  TMci mci;
  std::unique_ptr<Program> program;
  BoxWatcher boxes;
  Keyboard kb;
};

TEST_P(EscStopsTheMessage, ThroughTheHookAboutAsSoonAsInTheMainWindow) {
  OtherProgramWindow other(GetParam().eventMask);
  std::vector<double> window, hook;
  for (int round = 0; round < 8; ++round) {
    ASSERT_TRUE(kb.Focus(frmMain));
    const double w = Stop(false);
    std::string error;
    frmMain->Hook->ActivateHook(error);
    ASSERT_EQ(error, "");
    ASSERT_TRUE(other.Focus());
    const double h = Stop(true);
    frmMain->Hook->DeactivateHook();
    if (round == 0) continue;  // the first play connects to the sound server
    window.push_back(w);
    hook.push_back(h);
  }
  std::cout << "Esc to PTT off, in the main window: " << Figures(window) << "\n"
            << "Esc to PTT off, through the hook:   " << Figures(hook) << "\n";
  EXPECT_LE(Median(hook), Median(window) + 10.0)
      << "in the main window " << Figures(window) << "; through the hook " << Figures(hook);
  EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
}

INSTANTIATE_TEST_SUITE_P(OtherWindow, EscStopsTheMessage,
                         ::testing::Values(OtherWindowRow{"TakesKeyReleases", KeyPressMask | KeyReleaseMask},
                                           OtherWindowRow{"TakesKeyPressesOnly", KeyPressMask},
                                           OtherWindowRow{"TakesNoKeys", NoEventMask}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The keysym table.

struct MapRow {
  const char* name;
  KeySym keysym;
  int vk;
  bool extended;
};

class KeysymMapping : public ::testing::TestWithParam<MapRow> {};

TEST_P(KeysymMapping, VirtualKeyAndExtendedFlag) {
  EXPECT_EQ(VirtualKeyFromKeysym(GetParam().keysym), GetParam().vk);
  EXPECT_EQ(IsExtendedKeysym(GetParam().keysym), GetParam().extended);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeysymMapping,
    ::testing::Values(
        MapRow{"Escape", XK_Escape, 27, false}, MapRow{"F1", XK_F1, 112, false}, MapRow{"F12", XK_F12, 123, false},
        MapRow{"F13", XK_F13, 124, false}, MapRow{"F24", XK_F24, 135, false}, MapRow{"LowerA", XK_a, 65, false},
        MapRow{"UpperZ", XK_Z, 90, false}, MapRow{"LowerZ", XK_z, 90, false}, MapRow{"Digit0", XK_0, 48, false},
        MapRow{"Digit9", XK_9, 57, false}, MapRow{"BackSpace", XK_BackSpace, 8, false}, MapRow{"Tab", XK_Tab, 9, false},
        MapRow{"Return", XK_Return, 13, false}, MapRow{"Space", XK_space, 32, false},
        MapRow{"Pause", XK_Pause, 19, false}, MapRow{"CapsLock", XK_Caps_Lock, 20, false},
        MapRow{"ShiftL", XK_Shift_L, 16, false}, MapRow{"ShiftR", XK_Shift_R, 16, false},
        MapRow{"ControlL", XK_Control_L, 17, false}, MapRow{"ControlR", XK_Control_R, 17, true},
        MapRow{"AltL", XK_Alt_L, 18, false}, MapRow{"AltR", XK_Alt_R, 18, true},
        MapRow{"AltGr", XK_ISO_Level3_Shift, 18, true}, MapRow{"SuperL", XK_Super_L, 91, true},
        MapRow{"SuperR", XK_Super_R, 92, true}, MapRow{"Menu", XK_Menu, 93, true}, MapRow{"PageUp", XK_Prior, 33, true},
        MapRow{"PageDown", XK_Next, 34, true}, MapRow{"End", XK_End, 35, true}, MapRow{"Home", XK_Home, 36, true},
        MapRow{"Left", XK_Left, 37, true}, MapRow{"Up", XK_Up, 38, true}, MapRow{"Right", XK_Right, 39, true},
        MapRow{"Down", XK_Down, 40, true}, MapRow{"Print", XK_Print, 44, true}, MapRow{"Insert", XK_Insert, 45, true},
        MapRow{"Delete", XK_Delete, 46, true}, MapRow{"NumLock", XK_Num_Lock, 144, true},
        MapRow{"ScrollLock", XK_Scroll_Lock, 145, false}, MapRow{"Keypad0", XK_KP_0, 96, false},
        MapRow{"Keypad9", XK_KP_9, 105, false}, MapRow{"KeypadMultiply", XK_KP_Multiply, 106, false},
        MapRow{"KeypadAdd", XK_KP_Add, 107, false}, MapRow{"KeypadSubtract", XK_KP_Subtract, 109, false},
        MapRow{"KeypadDecimal", XK_KP_Decimal, 110, false}, MapRow{"KeypadDivide", XK_KP_Divide, 111, true},
        MapRow{"KeypadEnter", XK_KP_Enter, 13, true}, MapRow{"KeypadHome", XK_KP_Home, 36, false},
        MapRow{"KeypadInsert", XK_KP_Insert, 45, false}, MapRow{"KeypadDelete", XK_KP_Delete, 46, false},
        MapRow{"KeypadBegin", XK_KP_Begin, 12, false}, MapRow{"Semicolon", XK_semicolon, 186, false},
        MapRow{"Equal", XK_equal, 187, false}, MapRow{"Comma", XK_comma, 188, false},
        MapRow{"Minus", XK_minus, 189, false}, MapRow{"Period", XK_period, 190, false},
        MapRow{"Slash", XK_slash, 191, false}, MapRow{"Grave", XK_grave, 192, false},
        MapRow{"BracketLeft", XK_bracketleft, 219, false}, MapRow{"Backslash", XK_backslash, 220, false},
        MapRow{"BracketRight", XK_bracketright, 221, false}, MapRow{"Apostrophe", XK_apostrophe, 222, false},
        MapRow{"IsoLess", XK_less, 226, false}, MapRow{"VolumeUp", XF86XK_AudioRaiseVolume, 175, true},
        MapRow{"Unknown", XK_EuroSign, 0, false}, MapRow{"NoSymbol", NoSymbol, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
