// The real executable as an operator meets it, under Xvfb with a window manager (openbox) and
// the test PulseAudio: started in a program folder of its own, driven only from outside with
// XTEST and the window manager's requests, and judged from outside.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>

#include "tests/support/monitor.h"
#include "tests/support/support.h"
#include "tests/support/xdriver.h"

using namespace test;

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The suite runs on the X server that has the window manager: QUORVEL_WM_DISPLAY.
class WindowManagerDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* display = std::getenv("QUORVEL_WM_DISPLAY");
    QUORVEL_SKIP_UNLESS(display != nullptr && *display != '\0',
                        "QUORVEL_WM_DISPLAY names no X server with a window manager");
    setenv("DISPLAY", display, 1);
    XDriver x;
    QUORVEL_SKIP_UNLESS(x.HasWindowManager(), "no window manager runs on " << display);
  }
};
[[maybe_unused]] ::testing::Environment* const kWindowManagerDisplay =
    ::testing::AddGlobalTestEnvironment(new WindowManagerDisplay);

// The executable copied into a fresh program folder, started there.
class RunningProgram {
 public:
  // prepare fills the program folder before the program starts.
  explicit RunningProgram(const std::string& settings, bool withSettings = true,
                          const std::function<void(const TempFolder&)>& prepare = {}) {
    std::filesystem::copy_file(QUORVEL_EXECUTABLE, dir.file("quorvel"));
    std::filesystem::create_directory(dir.file("sounds"));
    std::filesystem::create_directory(dir.file("drivers"));
    if (withSettings) WriteFile(dir.file("settings.ini"), settings);
    if (prepare) prepare(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory("/");
    process.start(QString::fromStdString(dir.file("quorvel")), {});
    if (!process.waitForStarted(5000)) throw std::runtime_error("the program did not start");
  }
  ~RunningProgram() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  // Waits for the end; returns the exit code, or -1 when it did not end normally.
  int WaitExit(int timeoutMs = 10000) {
    if (!process.waitForFinished(timeoutMs)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  std::string Errors() { return process.readAllStandardError().toStdString(); }

  TempFolder dir;
  QProcess process;
};

constexpr const char* kMain = "Quorvel 1.5";

// Where a main-window control stands on the screen: the client area starts below the menu
// bar, whose height is the window's height less the client area's 67 pixels.
QPoint MainClient(XDriver& x, unsigned long main, int cx, int cy) {
  const QRect g = x.Geometry(main);
  return QPoint(g.x() + cx, g.y() + (g.height() - 67) + cy);
}

QPoint MessageButton(XDriver& x, unsigned long main, int index) {
  return MainClient(x, main, 4 + 7 + 48 * index + 20, 24 + 8 + 12);
}

// Opens a menu of the main window by a click on its title and picks its item-th command.
void PickMenu(XDriver& x, unsigned long main, int menuX, int item) {
  const QRect g = x.Geometry(main);
  x.Click(g.x() + menuX, g.y() + (g.height() - 67) / 2);
  Sleep(300);
  for (int i = 0; i <= item; ++i) x.Tap("Down");
  x.Tap("Return");
}

TEST(EndToEnd, WithoutSettingsTheBoxComesFirstThenTheMainWindow) {
  XDriver x;
  RunningProgram program("", false);
  const unsigned long box = x.WaitWindow("Error");
  EXPECT_TRUE(x.Windows(kMain).empty()) << "the main window is shown before the settings box";
  x.Focus(box);
  x.Tap("Return");
  EXPECT_TRUE(x.WaitGone("Error"));
  const unsigned long main = x.WaitWindow(kMain);
  x.Close(main);
  EXPECT_EQ(program.WaitExit(), 0);
  const std::string errors = program.Errors();
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}

TEST(EndToEnd, TerminationClosesTheMainWindowTheOrdinaryWay) {
  XDriver x;
  RunningProgram program(DefaultSettings("/nowhere/"));
  x.WaitWindow(kMain);
  program.process.terminate();  // SIGTERM, as a logout sends it
  EXPECT_EQ(program.WaitExit(), 0);
  const std::string errors = program.Errors();
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
}

struct MenuCase {
  const char* name;
  int menuX;  // where the menu's title stands in the menu bar
  int item;   // the command's place in the menu, separators not counted
  const char* title;
  size_t windows;  // how many windows of that title are then shown
};
QUORVEL_PRINT_AS_NAME(MenuCase)

class EndToEndMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(EndToEndMenu, OpensItsWindow) {
  XDriver x;
  TempFolder unused;
  RunningProgram program(DefaultSettings("/nowhere/"));
  const unsigned long main = x.WaitWindow(kMain);
  Sleep(300);
  PickMenu(x, main, GetParam().menuX, GetParam().item);
  EXPECT_NO_THROW(x.WaitWindow(GetParam().title, 5000, GetParam().windows));
  if (std::string(GetParam().title) == "Error") {
    // A modal box holds the main window until it is answered.
    x.Focus(x.WaitWindow("Error"));
    x.Tap("Return");
    EXPECT_TRUE(x.WaitGone("Error"));
  }
  x.Close(main);
  EXPECT_EQ(program.WaitExit(), 0) << "closing the main window ends the program, other windows shown or not";
  const std::string errors = program.Errors();
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Items, EndToEndMenu,
                         ::testing::Values(MenuCase{"Messages", 20, 0, "Configure Quorvel 1.5", 1},
                                           MenuCase{"PTT", 20, 1, "PTT Settings", 1},
                                           MenuCase{"ExternControl", 20, 2, kMain, 2},
                                           MenuCase{"AutoCQ", 20, 3, "Auto CQ", 1},
                                           MenuCase{"Volume", 20, 4, "Volume", 1},
                                           MenuCase{"HelpWithoutHelpFile", 62, 0, "Error", 1},
                                           MenuCase{"About", 62, 1, "About Quorvel 1.5", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// One running program, closed through its main window at the end of the test, which must end it.
class EndToEndDesktop : public ::testing::Test {
 protected:
  XDriver x;
  std::unique_ptr<RunningProgram> program;
  unsigned long main = 0;

  // Starts the program over a folder with settings.ini and what prepare adds.
  void Start(const std::function<void(const TempFolder&)>& prepare = {}) {
    program = std::make_unique<RunningProgram>("", false, [&prepare](const TempFolder& dir) {
      WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path()));
      if (prepare) prepare(dir);
    });
    main = x.WaitWindow(kMain);
    Sleep(300);
    x.Focus(main);
  }
  // Picks a menu command and returns the window it opens: the one of that title that is not
  // the main window.
  unsigned long Open(int menuX, int item, const std::string& title) {
    const size_t count = title == kMain ? 2 : 1;
    x.Focus(main);  // above the other windows but the set-up dialogs, which may hide its menu
    PickMenu(x, main, menuX, item);
    x.WaitWindow(title, 5000, count);
    for (unsigned long w : x.Windows(title))
      if (w != main) return w;
    return 0;
  }
  void TearDown() override {
    if (!program) return;
    if (main) x.Close(main);
    EXPECT_EQ(program->WaitExit(), 0) << "closing the main window ends the program";
    const std::string errors = program->Errors();
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  }
};

bool Has(const std::vector<std::string>& atoms, const std::string& atom) {
  return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

struct WindowCase {
  const char* name;
  int menuX;  // 0: the main window itself
  int item;
  const char* title;
  int width;  // of the client area; 0 where another test checks it
  int height;
};
QUORVEL_PRINT_AS_NAME(WindowCase)

class EndToEndWindow : public EndToEndDesktop, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(EndToEndWindow, HasItsTitleAFixedSizeAndNoMaximise) {
  const WindowCase& c = GetParam();
  Start();
  const unsigned long w = c.menuX == 0 ? main : Open(c.menuX, c.item, c.title);
  ASSERT_NE(w, 0u);
  const QRect client = x.Geometry(w), frame = x.Frame(w);
  if (c.width) {
    EXPECT_EQ(client.width(), c.width);
  }
  if (c.height) {
    EXPECT_EQ(client.height(), c.height);
  }
  EXPECT_EQ(x.MinimumSize(w), client.size());
  EXPECT_EQ(x.MaximumSize(w), client.size());
  const std::vector<std::string> allowed = x.Atoms(w, "_NET_WM_ALLOWED_ACTIONS");
  ASSERT_TRUE(Has(allowed, "_NET_WM_ACTION_CLOSE")) << "the window manager lists no actions";
  EXPECT_FALSE(Has(allowed, "_NET_WM_ACTION_RESIZE"));
  EXPECT_FALSE(Has(allowed, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
  EXPECT_FALSE(Has(allowed, "_NET_WM_ACTION_MAXIMIZE_VERT"));
  if (w == main) {
    EXPECT_TRUE(Has(allowed, "_NET_WM_ACTION_MINIMIZE"));
  }
  x.RequestMaximize(w);
  Sleep(300);
  EXPECT_EQ(x.Frame(w), frame) << "maximised";
  EXPECT_FALSE(Has(x.Atoms(w, "_NET_WM_STATE"), "_NET_WM_STATE_MAXIMIZED_VERT"));
}

INSTANTIATE_TEST_SUITE_P(Windows, EndToEndWindow,
                         ::testing::Values(WindowCase{"Main", 0, 0, kMain, 352, 0},
                                           WindowCase{"Messages", 20, 0, "Configure Quorvel 1.5", 460, 311},
                                           WindowCase{"PTT", 20, 1, "PTT Settings", 140, 137},
                                           WindowCase{"ExternControl", 20, 2, kMain, 263, 212},
                                           WindowCase{"AutoCQ", 20, 3, "Auto CQ", 214, 146},
                                           WindowCase{"Volume", 20, 4, "Volume", 0, 165},
                                           WindowCase{"About", 62, 1, "About Quorvel 1.5", 302, 216}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEndDesktop, TheSetUpDialogsStayAboveTheMainWindowAndTheExternControlDoesNot) {
  Start();
  // The message set-up dialog last: it covers the main window's menu.
  const unsigned long ext = Open(20, 2, kMain);
  const unsigned long ptt = Open(20, 1, "PTT Settings");
  const unsigned long autocq = Open(20, 3, "Auto CQ");
  const unsigned long dialogs[] = {ptt, autocq, Open(20, 0, "Configure Quorvel 1.5")};
  x.Focus(main);  // as a click on its taskbar button does
  ASSERT_EQ(x.ActiveWindow(), main);
  for (unsigned long d : dialogs) EXPECT_TRUE(x.IsAbove(d, main)) << "dialog " << d << " went behind";
  EXPECT_TRUE(x.IsAbove(main, ext)) << "the external-control dialog is kept on top";
}

TEST_F(EndToEndDesktop, TheVolumeWindowIsAToolWindowAgainstTheMainWindowsRightEdgeAndOuterWidth83) {
  Start();
  const unsigned long volume = Open(20, 4, "Volume");
  const QRect outer = x.Frame(main), beside = x.Frame(volume);
  const std::vector<std::string> type = x.Atoms(volume, "_NET_WM_WINDOW_TYPE");
  ASSERT_FALSE(type.empty());
  EXPECT_EQ(type.front(), "_NET_WM_WINDOW_TYPE_UTILITY");
  EXPECT_EQ(beside.left(), outer.left() + outer.width());
  EXPECT_EQ(beside.top(), outer.top());
  EXPECT_EQ(beside.width(), 83) << "outer width, frame included";
  EXPECT_EQ(x.Geometry(volume).height(), 165);
  EXPECT_LT(x.Geometry(volume).width(), 83) << "the frame came on top of an outer width of 83";
}

// A box that a set-up dialog, or a play while one is open, shows comes up above that dialog.
struct BoxCase {
  const char* name;
  const char* dialog;
  const char* box;
};
QUORVEL_PRINT_AS_NAME(BoxCase)

class EndToEndBox : public EndToEndDesktop, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(EndToEndBox, ComesUpAboveTheSetUpDialog) {
  const BoxCase& c = GetParam();
  Start();
  unsigned long dialog = 0;
  if (std::string(c.box) == "Warning") {
    // PTT on, a delay that is no number, Enter for Save: "Enter a valid PTT delay".
    dialog = Open(20, 1, "PTT Settings");
    const QRect d = x.Geometry(dialog);
    x.Click(d.x() + 4 + 8 + 6, d.y() + 4 + 8 + 8);      // chkPTTEnable
    x.Click(d.x() + 4 + 80 + 12, d.y() + 4 + 72 + 10);  // EditPTTDelay
    x.Tap("End");
    x.Tap("x");
    x.Tap("Return");
  } else {
    // The message set-up dialog open, F1 in the main window plays a missing file.
    dialog = Open(20, 0, "Configure Quorvel 1.5");
    x.Focus(main);
    x.Tap("F1");
  }
  const unsigned long box = x.WaitWindow(c.box);
  Sleep(300);
  EXPECT_TRUE(x.IsAbove(box, dialog)) << "the box is behind " << c.dialog;
  x.Focus(box);
  x.Tap("Return");
  EXPECT_TRUE(x.WaitGone(c.box));
}

INSTANTIATE_TEST_SUITE_P(Boxes, EndToEndBox,
                         ::testing::Values(BoxCase{"PttDelayWarning", "PTT Settings", "Warning"},
                                           BoxCase{"MissingFileWhileMessagesIsOpen", "Configure Quorvel 1.5", "Error"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEndDesktop, ClosingTheMainWindowEndsTheProgramWhateverElseIsOpen) {
  Start([](const TempFolder& dir) { std::filesystem::copy_file(QUORVEL_HELP_FILE, dir.file("quorvel.hlp")); });
  // The message set-up dialog last: it covers the main window's menu.
  for (const auto& [menuX, item, title] :
       {std::tuple{20, 1, "PTT Settings"}, std::tuple{20, 2, kMain}, std::tuple{20, 3, "Auto CQ"},
        std::tuple{20, 4, "Volume"}, std::tuple{62, 0, "Quorvel 1.5 Help"}, std::tuple{62, 1, "About Quorvel 1.5"},
        std::tuple{20, 0, "Configure Quorvel 1.5"}})
    EXPECT_NE(Open(menuX, item, title), 0u) << title;
  // TearDown closes the main window and expects the program to end.
}

TEST_F(EndToEndDesktop, HelpShowsTheHelpFileInAResizableWindowThatEscAndTheCloseBoxHide) {
  Start([](const TempFolder& dir) { std::filesystem::copy_file(QUORVEL_HELP_FILE, dir.file("quorvel.hlp")); });
  unsigned long help = Open(62, 0, "Quorvel 1.5 Help");
  const std::vector<std::string> allowed = x.Atoms(help, "_NET_WM_ALLOWED_ACTIONS");
  EXPECT_TRUE(Has(allowed, "_NET_WM_ACTION_RESIZE"));
  EXPECT_TRUE(Has(allowed, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
  EXPECT_TRUE(x.Windows("Error").empty());
  x.Focus(help);
  x.Tap("Escape");
  EXPECT_TRUE(x.WaitGone("Quorvel 1.5 Help"));
  help = Open(62, 0, "Quorvel 1.5 Help");
  x.Close(help);  // the close box
  EXPECT_TRUE(x.WaitGone("Quorvel 1.5 Help"));
  EXPECT_EQ(program->process.state(), QProcess::Running);
  Open(62, 0, "Quorvel 1.5 Help");
}

// A program folder whose seven messages are tone files of the given length.
class EndToEndSound : public EndToEndDesktop {
 protected:
  void Start(double seconds) {
    EndToEndDesktop::Start([seconds](const TempFolder& dir) {
      for (int i = 1; i <= 7; ++i)
        WriteToneWav(dir.file("sounds/msg" + std::to_string(i) + ".wav"), seconds, 400.0 + 100 * i);
    });
  }
};

TEST_F(EndToEndSound, F1AndAClickPlayTheirMessages) {
  Start(0.6);
  TMonitorRecorder monitor;
  x.Tap("F1");
  Sleep(1200);
  const QPoint button = MessageButton(x, main, 1);
  x.Click(button.x(), button.y());
  Sleep(1200);
  EXPECT_GT(monitor.LoudSeconds(), 1.0) << "both messages reach the sink";
}

// Esc stops a long message at once: pressed straight away, and also as the first Esc after an
// Alt tap or after a menu opened and closed with Esc, which leave the menu bar the keyboard.
struct EscRow {
  const char* name;
  enum Before { kNothing, kAltTap, kMenuClosedWithEsc } before;
  double maxLoud;  // seconds of sound at the most
};
QUORVEL_PRINT_AS_NAME(EscRow)

class EndToEndEsc : public EndToEndSound, public ::testing::WithParamInterface<EscRow> {};

TEST_P(EndToEndEsc, StopsALongMessageAtOnce) {
  Start(5.0);
  TMonitorRecorder monitor;
  x.Tap("F2");
  switch (GetParam().before) {
    case EscRow::kNothing:
      Sleep(600);
      break;
    case EscRow::kAltTap:
      Sleep(400);
      x.Tap("Alt_L");
      Sleep(200);
      break;
    case EscRow::kMenuClosedWithEsc: {
      Sleep(400);
      const QRect g = x.Geometry(main);
      x.Click(g.x() + 20, g.y() + (g.height() - 67) / 2);  // Setup
      Sleep(300);
      x.Tap("Escape");  // closes the menu
      Sleep(200);
      break;
    }
  }
  x.Tap("Escape");
  Sleep(1500);
  const double loud = monitor.LoudSeconds();
  EXPECT_GT(loud, 0.3);
  EXPECT_LT(loud, GetParam().maxLoud) << "Esc did not stop the message";
}

INSTANTIATE_TEST_SUITE_P(Esc, EndToEndEsc,
                         ::testing::Values(EscRow{"Directly", EscRow::kNothing, 1.2},
                                           EscRow{"AfterAnAltTap", EscRow::kAltTap, 1.5},
                                           EscRow{"AfterAMenuClosedWithEsc", EscRow::kMenuClosedWithEsc, 1.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEndSound, ShiftF3RecordsAndF3PlaysTheRecording) {
  Start(0.3);
  const std::string target = program->dir.file("sounds/msg3.wav");
  std::filesystem::remove(target);
  x.Tap("F3", {"Shift_L"});
  Sleep(300);
  TempFolder tone;
  WriteToneWav(tone.file("voice.wav"), 1.0, 330.0, 44100);
  QProcess paplay;
  paplay.start("paplay", {QString::fromStdString(tone.file("voice.wav"))});
  ASSERT_TRUE(paplay.waitForFinished(10000));
  Sleep(200);
  x.Tap("Escape");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(target); }, 3000));
  TMonitorRecorder monitor;
  x.Tap("F3");
  Sleep(2000);
  EXPECT_GT(monitor.LoudSeconds(), 0.8) << "the recorded message does not play";
}

TEST_F(EndToEndSound, WithTheHookOnF2PlaysFromAnotherWindowWhichStillGetsTheKey) {
  Start(0.6);
  PickMenu(x, main, 20, 2);
  x.WaitWindow(kMain, 5000, 2);
  unsigned long dialog = 0;
  for (unsigned long w : x.Windows(kMain))
    if (w != main) dialog = w;
  ASSERT_NE(dialog, 0u);
  x.Focus(dialog);
  x.Tap("space");   // ticks "Enable keyboard hook", which has the focus
  x.Tap("Return");  // OK
  for (int i = 0; i < 100 && x.Windows(kMain).size() > 1; ++i) Sleep(20);
  ASSERT_EQ(x.Windows(kMain).size(), 1u) << "OK did not hide the dialog";
  x.CreateKeyLogWindow("Logbook");
  Sleep(300);
  TMonitorRecorder monitor;
  x.Tap("F2");
  Sleep(1200);
  EXPECT_GT(monitor.LoudSeconds(), 0.45) << "F2 released in another window did not play message 2";
  const std::vector<std::string> keys = x.LoggedKeys();
  EXPECT_NE(std::find(keys.begin(), keys.end(), "F2"), keys.end()) << "the focused window lost the key";
}

TEST_F(EndToEndSound, TheVolumeWindowStandsBesideTheMainWindowAndSetsTheSinkVolume) {
  Start(0.3);
  SetSinkVolume(32768, 32768);  // 50 %
  PickMenu(x, main, 20, 4);
  const unsigned long volume = x.WaitWindow("Volume");
  const QRect outer = x.Frame(main), beside = x.Frame(volume), client = x.Geometry(volume);
  EXPECT_EQ(beside.x(), outer.x() + outer.width());
  EXPECT_EQ(beside.y(), outer.y());
  // Shown at 50 %, the slider stands at 50 (and writes 50 % back, 32769 on the sink). A click
  // into its channel below the thumb moves it one page down, to 52: level 48, 31457 of 65535 on
  // both channels, which the sink holds as 31457 of 65536.
  x.Click(client.x() + 4 + 32 + 16, client.y() + 4 + 3 + 140);
  Sleep(300);
  EXPECT_EQ(SinkVolume(), (RawVolume{31457, 31457}));
  SetSinkVolume(65536, 65536);
}

}  // namespace
