// The PTT LED is lit on the X server while the GUI thread sleeps the PTT delay: a screenshot
// taken from outside the process during the delay shows it.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include "player/main.h"
#include "tests/support/support.h"

using namespace test;

TEST(PttLed, ShowsDuringTheBlockingDelay) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  TempFolder dir;
  WriteToneWav(dir.file("tone.wav"), 0.2);
  WriteFile(dir.file("settings.ini"), "filepath0=" + dir.file("tone.wav") + "\r\nPTTPort=LPT1\r\nPTTDelay=2000\r\n");
  Program program(dir.path());
  BoxWatcher boxes;  // no sound service is handed in, so the play step fails after the delay
  frmMain->show();
  ASSERT_TRUE(WaitFor([] { return frmMain->isVisible(); }));
  Pump(300);
  const QString shot = QString::fromStdString(dir.file("shot.png"));
  ASSERT_TRUE(QProcess::startDetached("sh", {"-c", "sleep 1; import -window root " + shot}));
  frmMain->msgButtons[0]->click();
  ASSERT_TRUE(WaitFor([&] { return QImage(shot).width() > 0; }, 5000));
  Pump(300);
  const QImage image(shot);
  const QPoint led = frmMain->LEDPtt->mapToGlobal(QPoint(frmMain->LEDPtt->width() / 2, frmMain->LEDPtt->height() / 2));
  EXPECT_EQ(image.pixelColor(led), QColor(0xFF, 0x00, 0x00));
  frmMain->hide();
}
