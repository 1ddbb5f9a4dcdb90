// Start-up and the main window on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "player/about.h"
#include "player/autocq.h"
#include "player/config.h"
#include "player/extcontrol.h"
#include "player/main.h"
#include "player/ptt.h"
#include "tests/support/support.h"
#include "vcl/application.h"
#include "volume/volume.h"

using namespace test;

TEST(StartUp, TitlesButtonsAndStartValues) {
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1", "250"));
  Program program(dir.path());
  EXPECT_EQ(frmMain->windowTitle(), "Quorvel 1.5");
  EXPECT_EQ(frmAbout->windowTitle(), "About Quorvel 1.5");
  EXPECT_EQ(frmConfig->windowTitle(), "Configure Quorvel 1.5");
  EXPECT_EQ(frmVolume->windowTitle(), "Volume");
  EXPECT_EQ(frmAutoCQ->windowTitle(), "Auto CQ");
  EXPECT_EQ(frmPTT->windowTitle(), "PTT Settings");
  EXPECT_EQ(frmExtControl->windowTitle(), "Quorvel 1.5");
  const int lefts[7] = {7, 55, 103, 151, 199, 247, 295};
  for (int i = 0; i < 7; ++i) {
    QPushButton* b = frmMain->msgButtons[i];
    EXPECT_EQ(b->parentWidget(), frmMain->PanelButtons);
    EXPECT_EQ(b->geometry(), QRect(lefts[i], 8, 41, 25));
    EXPECT_EQ(b->text(), QStringLiteral("Msg %1").arg(i + 1));
  }
  EXPECT_FALSE(frmMain->autoCQEnabled);
  EXPECT_EQ(frmMain->autoCQInterval, 2500);
  EXPECT_EQ(frmMain->autoCQMessage, 0);
  EXPECT_EQ(frmMain->recordIndex, 0);
  EXPECT_EQ(frmMain->playIndex, 0);
  EXPECT_FALSE(frmMain->LEDTx->Active());
  EXPECT_FALSE(frmMain->LEDPtt->Active());
  EXPECT_FALSE(frmMain->LEDRecord->Active());
  EXPECT_FALSE(frmMain->TimerAutoCQ->isActive());
  EXPECT_FALSE(frmMain->Hook->Active());
  EXPECT_EQ(frmMain->portAddress, 888);
  EXPECT_EQ(frmMain->pttSettings.delay, 250);
  EXPECT_TRUE(frmMain->DLPortIO->ActiveHW());
  EXPECT_EQ(frmMain->DLPortIO->DriverPath, dir.path() + "drivers/");
  EXPECT_EQ(frmMain->DLPortIO->DLLPath, dir.path() + "drivers/");
  EXPECT_EQ(frmMain->centralWidget()->size(), QSize(352, 67));
  EXPECT_EQ(frmMain->minimumSize(), frmMain->maximumSize());
  EXPECT_FALSE(frmMain->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(frmMain->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(frmMain->isVisible());
  EXPECT_FALSE(frmConfig->isVisible());
}

TEST(StartUp, SomeButtonCaptionsFromTheFile) {
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), "btnText2=CQ DX\r\nbtnText5=\r\nPTTPort=None\r\n");
  Program program(dir.path());
  QStringList captions;
  for (QPushButton* b : frmMain->msgButtons) captions << b->text();
  EXPECT_EQ(captions, (QStringList{"Msg 1", "Msg 2", "CQ DX", "Msg 4", "Msg 5", "", "Msg 7"}));
}

TEST(StartUp, MissingSettingsBoxComesBeforeTheWindows) {
  TempFolder dir;
  bool mainShownDuringBox = true;
  bool aboutExistedDuringBox = true;
  BoxWatcher boxes;
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!boxes.boxes().empty()) return;
    // frmMain is set only once its creation has run, so the window is looked for among all.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w) && w->isVisible()) {
        mainShownDuringBox = false;
        for (QWidget* other : QApplication::topLevelWidgets())
          if (qobject_cast<TfrmMain*>(other) && other->isVisible()) mainShownDuringBox = true;
        aboutExistedDuringBox = frmAbout != nullptr;
      }
  });
  probe.start();
  Program program(dir.path());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, "Error");
  EXPECT_EQ(boxes.boxes()[0].text, "Could not load the configuration file");
  EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
  EXPECT_FALSE(mainShownDuringBox);
  EXPECT_FALSE(aboutExistedDuringBox);
  EXPECT_EQ(frmMain->msgButtons[6]->text(), "Msg 7");
}

TEST(MainWindow, MenuItemsInOrder) {
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path()));
  Program program(dir.path());
  QStringList items;
  for (QAction* menu : frmMain->MainMenu1->actions()) {
    items << menu->text() + ":";
    for (QAction* a : menu->menu()->actions()) items << (a->isSeparator() ? QString("-") : a->text());
  }
  EXPECT_EQ(items, (QStringList{"Setup:", "Messages", "PTT", "Extern control", "-", "Auto CQ", "Volume",
                                "Help:", "Help", "-", "About"}));
}

TEST(MainWindow, HelpWithoutHelpFile) {
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path()));
  Program program(dir.path());
  BoxWatcher boxes;
  frmMain->N2->trigger();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Could not find help file");
  EXPECT_EQ(boxes.boxes()[0].title, "Error");
}

// The help viewer: the help file's first line is its title, the rest its text.
QPlainTextEdit* HelpViewer() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == "Quorvel 1.5 Help") return qobject_cast<QPlainTextEdit*>(w);
  return nullptr;
}

TEST(MainWindow, HelpShowsTheHelpFileInAPlainWindowThatEscAndTheCloseBoxHide) {
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path()));
  WriteFile(dir.file("quorvel.hlp"), "Quorvel 1.5 Help\n\nPlaying\n  F1 to F7 play.\n");
  Program program(dir.path());
  BoxWatcher boxes;
  frmMain->N2->trigger();
  QPlainTextEdit* viewer = HelpViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(boxes.texts().isEmpty());
  EXPECT_TRUE(viewer->isWindow());
  EXPECT_EQ(viewer->toPlainText(), "Playing\n  F1 to F7 play.\n");
  EXPECT_TRUE(viewer->isReadOnly());
  EXPECT_NE(viewer->minimumSize(), viewer->maximumSize()) << "not resizable";
  ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
  QTest::keyClick(viewer->windowHandle(), Qt::Key_Escape);
  EXPECT_FALSE(viewer->isVisible());
  frmMain->N2->trigger();
  ASSERT_EQ(HelpViewer(), viewer);
  viewer->close();  // the close box
  EXPECT_FALSE(viewer->isVisible());
  WriteFile(dir.file("quorvel.hlp"), "Quorvel 1.5 Help\nRead anew.\n");
  frmMain->N2->trigger();
  ASSERT_EQ(HelpViewer(), viewer);
  EXPECT_EQ(viewer->toPlainText(), "Read anew.\n");
  viewer->hide();
  EXPECT_TRUE(boxes.texts().isEmpty());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// "At once": the LED has been painted before setActive returns, with no event handled between
// (grab() would paint it afresh, so the paint events are counted first).
TEST(MainWindow, LedsRepaintAtOnceInTheirColours) {
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path()));
  Program program(dir.path());
  frmMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
  const auto face = [](TVrUserLed* led) {
    return led->grab().toImage().pixelColor(led->width() / 2, led->height() / 2);
  };
  const auto frame = [](TVrUserLed* led) { return led->grab().toImage().pixelColor(0, 0); };
  EXPECT_EQ(face(frmMain->LEDTx), QColor(0x00, 0x80, 0x00));
  EXPECT_EQ(face(frmMain->LEDPtt), QColor(0x80, 0x00, 0x00));
  EXPECT_EQ(frame(frmMain->LEDTx), QColor(Qt::black));
  PaintCounter painted(frmMain->LEDTx);
  frmMain->LEDTx->setActive(true);
  EXPECT_GE(painted.count, 1) << "setActive did not paint the LED before it returned";
  frmMain->LEDRecord->setActive(true);
  EXPECT_EQ(face(frmMain->LEDTx), QColor(0x00, 0xFF, 0x00));
  EXPECT_EQ(face(frmMain->LEDRecord), QColor(0xFF, 0x00, 0x00));
  frmMain->hide();
}

// A raised outer bevel around a lowered inner one: light, then dark, along the top and left
// edges; light, then dark, towards the bottom and right edges.
TEST(MainWindow, ButtonPanelHasARaisedOuterAndALoweredInnerBevel) {
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path()));
  Program program(dir.path());
  frmMain->show();
  QFrame* panel = frmMain->PanelButtons;
  const QImage image = panel->grab().toImage();
  const QRgb light = panel->palette().color(QPalette::Light).rgb();
  const QRgb dark = panel->palette().color(QPalette::Dark).rgb();
  ASSERT_NE(light, dark);
  const int w = image.width(), h = image.height(), mx = 3, my = h / 2;  // clear of the buttons
  EXPECT_EQ(image.pixel(0, my), light) << "outer left";
  EXPECT_EQ(image.pixel(1, my), dark) << "inner left";
  EXPECT_EQ(image.pixel(w - 2, my), light) << "inner right";
  EXPECT_EQ(image.pixel(w - 1, my), dark) << "outer right";
  EXPECT_EQ(image.pixel(mx, 0), light) << "outer top";
  EXPECT_EQ(image.pixel(mx, 1), dark) << "inner top";
  EXPECT_EQ(image.pixel(mx, h - 2), light) << "inner bottom";
  EXPECT_EQ(image.pixel(mx, h - 1), dark) << "outer bottom";
  frmMain->hide();
}

// That the close also switches the keyboard hook off is tested where the hook can be on
// (test_hook: ClosingTheMainWindowSwitchesTheHookOff).
TEST(MainWindow, ClosingEndsTheRunAndClosesTheDriver) {
  TempFolder dir;
  WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path(), "LPT1"));
  Program program(dir.path());
  frmMain->show();
  ShowForm(frmPTT);
  bool quit = false;
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quit = true; });
  QTimer::singleShot(0, [] { frmMain->close(); });
  QTimer::singleShot(3000, [] { QCoreApplication::exit(1); });
  const int result = QCoreApplication::exec();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(frmMain->DLPortIO->ActiveHW());
  frmPTT->hide();
}
