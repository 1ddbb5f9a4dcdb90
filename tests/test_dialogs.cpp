// The PTT, message set-up and auto-CQ dialogs on the offscreen platform, over real program
// folders; message boxes, the input box and the open-file dialog are real and answered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "player/autocq.h"
#include "player/config.h"
#include "player/main.h"
#include "player/ptt.h"
#include "tests/support/support.h"
#include "vcl/application.h"

using namespace test;

namespace {

std::string Ini(const TempFolder& dir) { return dir.file("settings.ini"); }

// The value of key in a settings text; "<none>" when no line holds it.
std::string Value(const std::string& text, const std::string& key) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    start = end + 2;
  }
  return "<none>";
}

// The order in which Tab reaches the given controls, starting from the first of them.
QList<QWidget*> TabOrder(const QList<QWidget*>& controls) {
  QList<QWidget*> order;
  QWidget* w = controls.first();
  do {
    if (controls.contains(w) && !order.contains(w)) order << w;
    w = w->nextInFocusChain();
  } while (w != controls.first());
  return order;
}

// Runs answer(dialog) once, on the first visible top-level T, from the event loop: the way to
// reach a modal dialog that a handler opens and waits on.
template <class T>
class Answer {
 public:
  explicit Answer(std::function<void(T*)> answer) : answer_(std::move(answer)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        T* dialog = qobject_cast<T*>(w);
        if (dialog == nullptr || !dialog->isVisible()) continue;
        timer_.stop();
        seen = dialog;
        answer_(dialog);
        return;
      }
    });
    timer_.start();
    // A dialog left open would hang the test: it is closed, and the test fails on its checks.
    QTimer::singleShot(5000, &timer_, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(w) && w->isVisible()) QMetaObject::invokeMethod(w, "reject");
    });
  }
  T* seen = nullptr;

 private:
  QTimer timer_;
  std::function<void(T*)> answer_;
};

// ---------------------------------------------------------------------------------------------
// PTT dialog

class PttDialog : public ::testing::Test {
 protected:
  TempFolder dir;
  std::unique_ptr<Program> program;
  void Start(const std::string& port, const std::string& delay) {
    WriteFile(Ini(dir), DefaultSettings(dir.path(), port, delay));
    program = std::make_unique<Program>(dir.path());
  }
  void Open() { frmMain->PTT1->trigger(); }
  void TearDown() override {
    if (frmPTT) frmPTT->hide();
  }
};

TEST_F(PttDialog, LayoutAndTitle) {
  Start("None", "0");
  EXPECT_EQ(frmPTT->windowTitle(), "PTT Settings");
  EXPECT_TRUE(frmPTT->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(frmPTT->size(), QSize(140, 137));
  EXPECT_EQ(frmPTT->minimumSize(), frmPTT->maximumSize());
  EXPECT_EQ(frmPTT->pos(), QPoint(522, 220));
  EXPECT_EQ(frmPTT->Panel1->geometry(), QRect(4, 4, 133, 101));
  EXPECT_EQ(frmPTT->chkPTTEnable->text(), "PTT Enable");
  EXPECT_EQ(frmPTT->rbLPT1->text(), "LPT 1   (pin 16)");
  EXPECT_EQ(frmPTT->rbLPT2->text(), "LPT 2   (pin 16)");
  EXPECT_EQ(frmPTT->Label2->text(), "Delay (ms) :");
  EXPECT_EQ(frmPTT->EditPTTDelay->geometry(), QRect(80, 72, 25, 21));
  EXPECT_EQ(frmPTT->btnSave->geometry(), QRect(34, 110, 75, 25));
  EXPECT_EQ(frmPTT->btnSave->text(), "Save");
  EXPECT_TRUE(frmPTT->btnSave->isDefault());
  EXPECT_FALSE(frmPTT->btnSave->icon().isNull());
  // Every caption fits its control.
  for (QWidget* w : {static_cast<QWidget*>(frmPTT->chkPTTEnable), static_cast<QWidget*>(frmPTT->rbLPT1),
                     static_cast<QWidget*>(frmPTT->rbLPT2), static_cast<QWidget*>(frmPTT->Label2)})
    EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
  EXPECT_LE(frmPTT->Label2->geometry().right(), frmPTT->EditPTTDelay->x());
  const QList<QWidget*> tabs{frmPTT->rbLPT1, frmPTT->rbLPT2, frmPTT->EditPTTDelay, frmPTT->chkPTTEnable,
                             frmPTT->btnSave};
  EXPECT_EQ(TabOrder(tabs), tabs);
}

TEST_F(PttDialog, NoneAndZeroOpensUntickedOnLpt1Disabled) {
  Start("None", "0");
  Open();
  EXPECT_TRUE(frmPTT->isVisible());
  EXPECT_FALSE(frmPTT->chkPTTEnable->isChecked());
  EXPECT_TRUE(frmPTT->rbLPT1->isChecked());
  EXPECT_FALSE(frmPTT->rbLPT2->isChecked());
  EXPECT_FALSE(frmPTT->rbLPT1->isEnabled());
  EXPECT_FALSE(frmPTT->rbLPT2->isEnabled());
  EXPECT_FALSE(frmPTT->EditPTTDelay->isEnabled());
  EXPECT_EQ(frmPTT->EditPTTDelay->text(), "0");
}

TEST_F(PttDialog, Lpt2And150OpensTickedOnLpt2Enabled) {
  Start("LPT2", "150");
  Open();
  EXPECT_TRUE(frmPTT->chkPTTEnable->isChecked());
  EXPECT_TRUE(frmPTT->rbLPT2->isChecked());
  EXPECT_FALSE(frmPTT->rbLPT1->isChecked());
  EXPECT_TRUE(frmPTT->rbLPT1->isEnabled());
  EXPECT_TRUE(frmPTT->rbLPT2->isEnabled());
  EXPECT_TRUE(frmPTT->EditPTTDelay->isEnabled());
  EXPECT_EQ(frmPTT->EditPTTDelay->text(), "150");
  // Unticking by a click disables the three again, Label2 and Save untouched.
  QTest::mouseClick(frmPTT->chkPTTEnable, Qt::LeftButton);
  EXPECT_FALSE(frmPTT->rbLPT1->isEnabled());
  EXPECT_FALSE(frmPTT->EditPTTDelay->isEnabled());
  EXPECT_TRUE(frmPTT->Label2->isEnabled());
  EXPECT_TRUE(frmPTT->btnSave->isEnabled());
}

TEST_F(PttDialog, LowerCasePortTicksTheBoxAndKeepsTheSelection) {
  Start("lpt2", "10");
  EXPECT_TRUE(frmMain->pttSettings.enabled);
  Open();
  EXPECT_TRUE(frmPTT->chkPTTEnable->isChecked());
  EXPECT_TRUE(frmPTT->rbLPT1->isChecked());  // from creation, lpt2 is no port name
  BoxWatcher boxes;
  frmPTT->btnSave->click();
  EXPECT_EQ(Value(ReadFile(Ini(dir)), "PTTPort"), "LPT1");

  // The selection left by the operator survives a reopening with the unknown name.
  WriteFile(Ini(dir), DefaultSettings(dir.path(), "lpt2", "10"));
  Open();
  frmPTT->rbLPT2->click();
  frmPTT->hide();
  Open();
  EXPECT_TRUE(frmPTT->rbLPT2->isChecked());
  frmPTT->btnSave->click();
  EXPECT_EQ(Value(ReadFile(Ini(dir)), "PTTPort"), "LPT2");
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PttDialog, UntickedSaveStoresNoneAndTheDelay) {
  Start("LPT1", "100");
  Open();
  frmPTT->chkPTTEnable->setChecked(false);
  frmPTT->EditPTTDelay->setText("25");
  BoxWatcher boxes;
  frmPTT->btnSave->click();
  const std::string text = ReadFile(Ini(dir));
  EXPECT_EQ(Value(text, "PTTPort"), "None");
  EXPECT_EQ(Value(text, "PTTDelay"), "25");
  EXPECT_FALSE(frmPTT->isVisible());
  EXPECT_TRUE(boxes.boxes().empty());
  // Nothing is reloaded: the player state keeps its values until the next load, and so
  // does the dialog.
  EXPECT_TRUE(frmMain->pttSettings.enabled);
  Open();
  EXPECT_TRUE(frmPTT->chkPTTEnable->isChecked());
  EXPECT_EQ(frmPTT->EditPTTDelay->text(), "100");
}

TEST_F(PttDialog, LeadingZerosAreStoredAsTypedAndLoadAsTheNumber) {
  Start("LPT1", "100");
  Open();
  frmPTT->EditPTTDelay->setText("007");
  frmPTT->btnSave->click();
  EXPECT_EQ(Value(ReadFile(Ini(dir)), "PTTDelay"), "007");
  frmMain->LoadSettings();
  EXPECT_EQ(frmMain->pttSettings.delay, 7);
  Open();
  EXPECT_EQ(frmPTT->EditPTTDelay->text(), "7");
}

TEST_F(PttDialog, EnterInTheEditSaves) {
  Start("LPT1", "100");
  Open();
  frmPTT->EditPTTDelay->setText("42");
  QTest::keyClick(frmPTT->EditPTTDelay, Qt::Key_Return);
  EXPECT_EQ(Value(ReadFile(Ini(dir)), "PTTDelay"), "42");
  EXPECT_FALSE(frmPTT->isVisible());
}

TEST_F(PttDialog, EscAndTheCloseBoxWriteNothing) {
  Start("LPT1", "100");
  const std::string before = ReadFile(Ini(dir));
  Open();
  frmPTT->EditPTTDelay->setText("77");
  QTest::keyClick(frmPTT->EditPTTDelay, Qt::Key_Escape);
  EXPECT_TRUE(frmPTT->isVisible());
  frmPTT->close();
  EXPECT_FALSE(frmPTT->isVisible());
  EXPECT_EQ(ReadFile(Ini(dir)), before);
  Open();
  EXPECT_EQ(frmPTT->EditPTTDelay->text(), "100");
}

TEST_F(PttDialog, MissingSettingsFileShowsTheErrorAndCreatesNothing) {
  Start("LPT1", "100");
  std::filesystem::remove(Ini(dir));
  Open();
  BoxWatcher boxes;
  frmPTT->btnSave->click();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Could not save PTT settings!");
  EXPECT_EQ(boxes.boxes()[0].title, "Error");
  EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
  EXPECT_FALSE(std::filesystem::exists(Ini(dir)));
  EXPECT_FALSE(frmPTT->isVisible());
}

TEST_F(PttDialog, MissingDelayKeyStoresThePortOnly) {
  Start("None", "0");
  WriteFile(Ini(dir), "filepath0=x\r\nPTTPort=None\r\nbtnText0=A\r\n");
  Open();
  frmPTT->chkPTTEnable->setChecked(true);
  frmPTT->rbLPT2->setChecked(true);
  frmPTT->EditPTTDelay->setText("30");
  BoxWatcher boxes;
  frmPTT->btnSave->click();
  EXPECT_EQ(ReadFile(Ini(dir)), "filepath0=x\r\nPTTPort=LPT2\r\nbtnText0=A\r\n");
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_FALSE(frmPTT->isVisible());
}

TEST_F(PttDialog, InvalidTextLeftAfterUntickingStillWarns) {
  Start("LPT1", "100");
  Open();
  frmPTT->EditPTTDelay->setText("5 ms");
  frmPTT->chkPTTEnable->setChecked(false);
  const std::string before = ReadFile(Ini(dir));
  BoxWatcher boxes;
  frmPTT->btnSave->click();
  EXPECT_EQ(boxes.texts(), QStringList{"Enter a valid PTT delay"});
  EXPECT_EQ(ReadFile(Ini(dir)), before);
  EXPECT_TRUE(frmPTT->isVisible());
  EXPECT_FALSE(frmPTT->EditPTTDelay->isEnabled());
}

struct DelayCase {
  const char* name;
  const char* text;  // UTF-8
  bool valid;
};

class PttDelayText : public PttDialog, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(PttDelayText, IsStoredAsTypedOrRefusedWithTheWarning) {
  const DelayCase& c = GetParam();
  Start("LPT1", "100");
  const std::string before = ReadFile(Ini(dir));
  Open();
  frmPTT->EditPTTDelay->setText(QString::fromUtf8(c.text));
  BoxWatcher boxes;
  frmPTT->btnSave->click();
  if (c.valid) {
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(Value(ReadFile(Ini(dir)), "PTTDelay"), c.text);
    EXPECT_FALSE(frmPTT->isVisible());
    // What the dialog stores loads without a box, within the 16-bit delay.
    frmMain->LoadSettings();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(frmMain->pttSettings.delay, std::stoi(c.text));
  } else {
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Enter a valid PTT delay");
    EXPECT_EQ(boxes.boxes()[0].title, "Warning");
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(ReadFile(Ini(dir)), before);
    EXPECT_TRUE(frmPTT->isVisible());
    EXPECT_EQ(frmPTT->EditPTTDelay->text(), QString::fromUtf8(c.text));
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, PttDelayText,
                         ::testing::Values(DelayCase{"Zero", "0", true}, DelayCase{"LeadingZeros", "007", true},
                                           DelayCase{"Largest", "32767", true},
                                           DelayCase{"ManyZeros", "000000000000000000005", true},
                                           DelayCase{"Empty", "", false}, DelayCase{"LeadingBlank", " 5", false},
                                           DelayCase{"TrailingBlank", "5 ", false}, DelayCase{"Plus", "+5", false},
                                           DelayCase{"Minus", "-5", false}, DelayCase{"DecimalPoint", "5.0", false},
                                           DelayCase{"Unit", "5ms", false}, DelayCase{"LastCharacter", "1234x", false},
                                           DelayCase{"AboveSixteenBits", "32768", false},
                                           DelayCase{"Forty", "40000", false},
                                           DelayCase{"BeyondThirtyTwoBits", "99999999999", false},
                                           DelayCase{"ArabicIndicDigit", "\xd9\xa5", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Message set-up dialog

class ConfigDialog : public ::testing::Test {
 protected:
  TempFolder dir;
  std::unique_ptr<Program> program;
  void Start(const std::string& settings) {
    WriteFile(Ini(dir), settings);
    program = std::make_unique<Program>(dir.path());
  }
  void Open() { frmMain->Configure->trigger(); }
  std::string Default(int i) const { return dir.path() + "sounds/msg" + std::to_string(i + 1) + ".wav"; }
  void TearDown() override {
    if (frmConfig) frmConfig->hide();
  }
};

TEST_F(ConfigDialog, LayoutOfTheWindowAndRows) {
  Start(DefaultSettings(dir.path()));
  EXPECT_EQ(frmConfig->windowTitle(), "Configure Quorvel 1.5");
  EXPECT_TRUE(frmConfig->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(frmConfig->size(), QSize(460, 311));
  EXPECT_EQ(frmConfig->minimumSize(), frmConfig->maximumSize());
  EXPECT_EQ(frmConfig->pos(), QPoint(356, 139));
  EXPECT_EQ(frmConfig->btnSave->geometry(), QRect(8, 283, 75, 25));
  EXPECT_EQ(frmConfig->BitBtn1->geometry(), QRect(88, 283, 75, 25));
  EXPECT_EQ(frmConfig->BitBtn1->text(), "Cancel");
  EXPECT_TRUE(frmConfig->btnSave->isDefault());
  EXPECT_EQ(frmConfig->PanelButtons->geometry(), QRect(4, 4, 453, 273));
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const int t = 20 + 35 * i;
    EXPECT_EQ(frmConfig->textButtons[i]->geometry(), QRect(10, t, 41, 25));
    EXPECT_EQ(frmConfig->defaultChecks[i]->pos(), QPoint(61, t + 4));
    EXPECT_GE(frmConfig->defaultChecks[i]->width(), frmConfig->defaultChecks[i]->sizeHint().width());
    EXPECT_LT(frmConfig->defaultChecks[i]->geometry().right(), 124);
    EXPECT_EQ(frmConfig->pathEdits[i]->geometry(), QRect(124, t + 2, 270, 21));
    EXPECT_EQ(frmConfig->pathButtons[i]->geometry(), QRect(404, t + 3, 41, 20));
    EXPECT_EQ(frmConfig->textButtons[i]->parentWidget(), frmConfig->PanelButtons);
    EXPECT_EQ(frmConfig->textButtons[i]->toolTip(), "Click on the button to change its description");
    EXPECT_EQ(frmConfig->pathButtons[i]->toolTip(), "Click on the button to change the file");
    EXPECT_EQ(frmConfig->pathButtons[i]->text(), "Path");
    EXPECT_EQ(frmConfig->defaultChecks[i]->text(), "Default");
  }
  EXPECT_EQ(frmConfig->OpenDialog->nameFilters(), QStringList{"WAV file (*.wav)"});
  EXPECT_EQ(frmConfig->OpenDialog->fileMode(), QFileDialog::AnyFile);
  // Tab order: Save, Cancel, then the rows, left to right.
  QList<QWidget*> tabs{frmConfig->btnSave, frmConfig->BitBtn1};
  for (int i = 0; i < 7; ++i)
    tabs << frmConfig->textButtons[i] << frmConfig->defaultChecks[i] << frmConfig->pathEdits[i]
         << frmConfig->pathButtons[i];
  EXPECT_EQ(TabOrder(tabs), tabs);
}

TEST_F(ConfigDialog, DefaultBoxFollowsTheExactDefaultFile) {
  std::string text = DefaultSettings(dir.path());
  Start(text);
  // Row 0 exact; row 1 in other letter case; row 2 empty; row 3 elsewhere; row 4 with a
  // doubled slash (no normalisation); rows 5 and 6 exact.
  frmMain->msgFiles[1] = dir.path() + "sounds/MSG2.wav";
  frmMain->msgFiles[2] = "";
  frmMain->msgFiles[3] = "/tmp/cq.wav";
  frmMain->msgFiles[4] = dir.path() + "sounds//msg5.wav";
  frmConfig->LoadFromMain();
  const bool ticked[7] = {true, false, false, false, false, true, true};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frmConfig->defaultChecks[i]->isChecked(), ticked[i]);
    EXPECT_EQ(frmConfig->pathEdits[i]->isEnabled(), !ticked[i]);
    EXPECT_EQ(frmConfig->pathButtons[i]->isEnabled(), !ticked[i]);
    EXPECT_EQ(frmConfig->pathEdits[i]->text().toStdString(), frmMain->msgFiles[i]);
  }
}

// The first settings.ini of a build laid out through a link to its folder names the folder as
// the running program sees it (links resolved), so every Default box is ticked.
TEST_F(ConfigDialog, FirstSettingsOfABuildReachedThroughALinkTickEveryDefaultBox) {
  std::filesystem::create_directory(dir.file("real"));
  std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link"));
  QProcess layout;
  layout.start(QStringLiteral(QUORVEL_CMAKE),
               {QStringLiteral("-DDEST=") + QString::fromStdString(dir.file("link")),
                QStringLiteral("-DASSETS=" QUORVEL_SOURCE_DIR "/assets"), QStringLiteral("-P"),
                QStringLiteral(QUORVEL_SOURCE_DIR "/cmake/layout.cmake")});
  ASSERT_TRUE(layout.waitForFinished(60000));
  ASSERT_EQ(layout.exitCode(), 0) << layout.readAllStandardError().toStdString();
  ASSERT_TRUE(std::filesystem::exists(dir.file("real/settings.ini")));
  program = std::make_unique<Program>(std::filesystem::canonical(dir.file("real")).string() + "/");
  Open();
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(frmConfig->defaultChecks[i]->isChecked());
    EXPECT_FALSE(frmConfig->pathEdits[i]->isEnabled());
  }
}

TEST_F(ConfigDialog, DefaultBoxRoundTrip) {
  Start(DefaultSettings(dir.path()));
  Open();
  QCheckBox* box = frmConfig->defaultChecks[0];
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
  ASSERT_FALSE(box->isChecked());
  EXPECT_TRUE(frmConfig->pathEdits[0]->isEnabled());
  EXPECT_TRUE(frmConfig->pathButtons[0]->isEnabled());
  EXPECT_EQ(frmConfig->pathEdits[0]->text().toStdString(), Default(0));
  frmConfig->pathEdits[0]->setText("/somewhere/else.wav");
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
  ASSERT_TRUE(box->isChecked());
  EXPECT_EQ(frmConfig->pathEdits[0]->text().toStdString(), Default(0));
  EXPECT_FALSE(frmConfig->pathEdits[0]->isEnabled());
  // Saved with the box ticked: the full default path, and ticked again at the next opening.
  frmMain->msgFiles[1] = "/x.wav";
  frmConfig->LoadFromMain();
  frmConfig->defaultChecks[1]->setChecked(true);
  frmConfig->btnSave->click();
  EXPECT_EQ(Value(ReadFile(Ini(dir)), "filepath1"), Default(1));
  Open();
  EXPECT_TRUE(frmConfig->defaultChecks[1]->isChecked());
}

TEST_F(ConfigDialog, SaveWritesTheFourteenValuesAndReloadsTheMainWindow) {
  Start(DefaultSettings(dir.path(), "LPT1", "100"));
  Open();
  for (int i = 0; i < 7; ++i) {
    frmConfig->defaultChecks[i]->setChecked(false);
    frmConfig->pathEdits[i]->setText(QString::fromStdString("/calls/m" + std::to_string(i) + " a.wav"));
    frmConfig->textButtons[i]->setText(QStringLiteral("C%1").arg(i));
  }
  BoxWatcher boxes;
  frmConfig->btnSave->click();
  const std::string text = ReadFile(Ini(dir));
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Value(text, "filepath" + std::to_string(i)), "/calls/m" + std::to_string(i) + " a.wav");
    EXPECT_EQ(Value(text, "btnText" + std::to_string(i)), "C" + std::to_string(i));
    EXPECT_EQ(frmMain->msgFiles[i], "/calls/m" + std::to_string(i) + " a.wav");
    EXPECT_EQ(frmMain->msgButtons[i]->text(), QStringLiteral("C%1").arg(i));
  }
  EXPECT_EQ(Value(text, "PTTPort"), "LPT1");
  EXPECT_EQ(Value(text, "PTTDelay"), "100");
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_FALSE(frmConfig->isVisible());
}

TEST_F(ConfigDialog, MissingSettingsFileShowsTheBoxAndHides) {
  Start(DefaultSettings(dir.path()));
  Open();
  std::filesystem::remove(Ini(dir));
  frmConfig->textButtons[0]->setText("New");
  BoxWatcher boxes;
  frmConfig->btnSave->click();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Could not write to the configuration file");
  EXPECT_EQ(boxes.boxes()[0].title, "Error");
  EXPECT_FALSE(frmConfig->isVisible());
  EXPECT_FALSE(std::filesystem::exists(Ini(dir)));
  EXPECT_EQ(frmMain->msgButtons[0]->text(), "Msg 1");
  EXPECT_EQ(frmMain->msgFiles[0], Default(0));
}

TEST_F(ConfigDialog, MissingFilepathKeyLosesOnlyThatValue) {
  std::string text = DefaultSettings(dir.path());
  const std::string line3 = "filepath3=" + Default(3) + "\r\n";
  text.erase(text.find(line3), line3.size());
  Start(text);
  Open();
  for (int i = 0; i < 7; ++i) {
    frmConfig->defaultChecks[i]->setChecked(false);
    frmConfig->pathEdits[i]->setText(QString::fromStdString("/n" + std::to_string(i) + ".wav"));
    frmConfig->textButtons[i]->setText(QStringLiteral("T%1").arg(i));
  }
  frmMain->msgFiles[3] = "/previous.wav";
  BoxWatcher boxes;
  frmConfig->btnSave->click();
  EXPECT_TRUE(boxes.boxes().empty());
  const std::string after = ReadFile(Ini(dir));
  EXPECT_EQ(Value(after, "filepath3"), "<none>");
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    if (i != 3) {
      EXPECT_EQ(Value(after, "filepath" + std::to_string(i)), "/n" + std::to_string(i) + ".wav");
    }
    EXPECT_EQ(Value(after, "btnText" + std::to_string(i)), "T" + std::to_string(i));
  }
  EXPECT_EQ(frmMain->msgFiles[3], "/previous.wav");
  EXPECT_EQ(frmMain->msgFiles[2], "/n2.wav");
  EXPECT_FALSE(frmConfig->isVisible());
}

TEST_F(ConfigDialog, CancelAndTheCloseBoxWriteNothingAndTheNextOpeningShowsThePlayerState) {
  Start(DefaultSettings(dir.path()));
  const std::string before = ReadFile(Ini(dir));
  Open();
  frmConfig->defaultChecks[2]->setChecked(false);
  frmConfig->pathEdits[2]->setText("/typed.wav");
  frmConfig->textButtons[2]->setText("Typed");
  QTest::keyClick(frmConfig->pathEdits[2], Qt::Key_Escape);
  EXPECT_TRUE(frmConfig->isVisible());
  frmConfig->BitBtn1->click();
  EXPECT_FALSE(frmConfig->isVisible());
  EXPECT_EQ(ReadFile(Ini(dir)), before);
  Open();
  EXPECT_TRUE(frmConfig->defaultChecks[2]->isChecked());
  EXPECT_EQ(frmConfig->pathEdits[2]->text().toStdString(), Default(2));
  EXPECT_EQ(frmConfig->textButtons[2]->text(), "Msg 3");
  frmConfig->textButtons[4]->setText("Other");
  frmConfig->close();
  EXPECT_FALSE(frmConfig->isVisible());
  EXPECT_EQ(ReadFile(Ini(dir)), before);
  // Setup > Messages while open reads the file again and replaces unsaved changes.
  Open();
  frmConfig->textButtons[4]->setText("Other");
  WriteFile(Ini(dir), DefaultSettings(dir.path()) + "btnText4=From file\r\n");
  Open();
  EXPECT_EQ(frmConfig->textButtons[4]->text(), "From file");
}

TEST_F(ConfigDialog, InputBoxEditsTheCaption) {
  Start(DefaultSettings(dir.path()));
  Open();
  {
    Answer<QInputDialog> answer([](QInputDialog* box) {
      EXPECT_EQ(box->windowTitle(), "Button description");
      EXPECT_EQ(box->labelText(), "Description:");
      EXPECT_EQ(box->textValue(), "Msg 2");
      QLineEdit* edit = box->findChild<QLineEdit*>();
      EXPECT_EQ(edit->selectedText(), "Msg 2");
      EXPECT_EQ(edit->maxLength(), 255);
      edit->setText(QString(300, u'x'));
      box->accept();
    });
    frmConfig->textButtons[1]->click();
    ASSERT_NE(answer.seen, nullptr);
  }
  EXPECT_EQ(frmConfig->textButtons[1]->text(), QString(255, u'x'));
  {
    Answer<QInputDialog> answer([](QInputDialog* box) {
      box->setTextValue("Changed");
      box->reject();
    });
    frmConfig->textButtons[1]->click();
    ASSERT_NE(answer.seen, nullptr);
  }
  EXPECT_EQ(frmConfig->textButtons[1]->text(), QString(255, u'x'));
  {
    Answer<QInputDialog> answer([](QInputDialog* box) {
      box->setTextValue("");
      box->accept();
    });
    frmConfig->textButtons[3]->click();
  }
  EXPECT_EQ(frmConfig->textButtons[3]->text(), "");
  frmConfig->btnSave->click();
  EXPECT_EQ(Value(ReadFile(Ini(dir)), "btnText3"), "");
  EXPECT_EQ(frmMain->msgButtons[3]->text(), "");
  EXPECT_EQ(Value(ReadFile(Ini(dir)), "btnText1"), std::string(255, 'x'));
}

TEST_F(ConfigDialog, OpenFileDialogFillsTheRowAndStartsOnTheLastChoice) {
  Start(DefaultSettings(dir.path()));
  Open();
  frmConfig->defaultChecks[5]->setChecked(false);
  frmConfig->defaultChecks[6]->setChecked(false);
  const QString chosen = QString::fromStdString(dir.path() + "not-there-y\u00E9t.wav");
  {
    Answer<QFileDialog> answer([&](QFileDialog* dialog) {
      EXPECT_EQ(dialog, frmConfig->OpenDialog);
      // Typed into the file-name field, as the operator does.
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(chosen);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    frmConfig->pathButtons[5]->click();
    ASSERT_NE(answer.seen, nullptr);
  }
  EXPECT_EQ(frmConfig->pathEdits[5]->text(), chosen);
  {
    QStringList startedWith;
    Answer<QFileDialog> answer([&](QFileDialog* dialog) {
      startedWith = dialog->selectedFiles();
      dialog->reject();
    });
    frmConfig->pathButtons[6]->click();
    EXPECT_EQ(startedWith, QStringList{chosen});
  }
  EXPECT_EQ(frmConfig->pathEdits[6]->text().toStdString(), Default(6));
  // Stored as the file system names the file.
  frmConfig->btnSave->click();
  EXPECT_EQ(Value(ReadFile(Ini(dir)), "filepath5"), QFile::encodeName(chosen).toStdString());
}

TEST_F(ConfigDialog, NoCompleterPopupIsLeftOnceTheOpenFileDialogHasClosed) {
  Start(DefaultSettings(dir.path()));
  std::filesystem::create_directory(dir.file("takes"));
  for (const char* name : {"takes/cq1.wav", "takes/cq2.wav", "takes/cq3.wav"}) WriteToneWav(dir.file(name), 0.1);
  Open();
  frmConfig->defaultChecks[2]->setChecked(false);
  {
    Answer<QFileDialog> answer([&](QFileDialog* dialog) {
      // Typed and confirmed faster than the file system model reads the folder: the folder,
      // Enter to go there, the start of a name, Enter.
      QLineEdit* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      QTest::keyClicks(edit, QString::fromStdString(dir.file("takes/")));
      QTest::keyClick(edit, Qt::Key_Return);
      QTest::keyClicks(edit, "cq");
      QTest::keyClick(edit, Qt::Key_Return);
    });
    frmConfig->pathButtons[2]->click();
    ASSERT_NE(answer.seen, nullptr);
  }
  ASSERT_EQ(frmConfig->pathEdits[2]->text().toStdString(), dir.file("takes/cq"));
  Pump(1000);  // the file system model answers late
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w->windowType() == Qt::Popup) << w->metaObject()->className();
}

// ---------------------------------------------------------------------------------------------
// Auto-CQ dialog

class AutoCQDialog : public ::testing::Test {
 protected:
  TempFolder dir;
  std::unique_ptr<Program> program;
  void SetUp() override {
    WriteFile(Ini(dir), DefaultSettings(dir.path()) + "btnText2=CQ DX\r\n");
    program = std::make_unique<Program>(dir.path());
  }
  void Open() { frmMain->AutoCQ1->trigger(); }
  QList<QWidget*> Five() const {
    return {frmAutoCQ->lblMS, frmAutoCQ->lblRepeatMessage, frmAutoCQ->lblInterval, frmAutoCQ->SpinEditInterval,
            frmAutoCQ->ComboBoxMessage};
  }
  QStringList Entries() const {
    QStringList list;
    for (int i = 0; i < frmAutoCQ->ComboBoxMessage->count(); ++i) list << frmAutoCQ->ComboBoxMessage->itemText(i);
    return list;
  }
  void TearDown() override {
    if (frmAutoCQ) frmAutoCQ->hide();
  }
};

TEST_F(AutoCQDialog, LayoutAndFirstOpening) {
  EXPECT_EQ(frmAutoCQ->windowTitle(), "Auto CQ");
  EXPECT_TRUE(frmAutoCQ->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(frmAutoCQ->size(), QSize(214, 146));
  EXPECT_EQ(frmAutoCQ->pos(), QPoint(483, 211));
  EXPECT_EQ(frmAutoCQ->Panel1->geometry(), QRect(4, 3, 205, 110));
  EXPECT_EQ(frmAutoCQ->ComboBoxMessage->geometry(), QRect(112, 32, 73, 21));
  EXPECT_EQ(frmAutoCQ->SpinEditInterval->geometry(), QRect(112, 64, 57, 22));
  EXPECT_EQ(frmAutoCQ->btnOK->geometry(), QRect(28, 118, 75, 25));
  EXPECT_EQ(frmAutoCQ->btnCancel->geometry(), QRect(116, 118, 75, 25));
  EXPECT_TRUE(frmAutoCQ->btnOK->isDefault());
  EXPECT_FALSE(frmAutoCQ->ComboBoxMessage->isEditable());
  EXPECT_EQ(frmAutoCQ->ChkAutoCQ->text(), "Auto CQ Enable");
  EXPECT_EQ(frmAutoCQ->lblRepeatMessage->text(), "Repeat message:");
  EXPECT_EQ(frmAutoCQ->lblInterval->text(), "Repeat interval:");
  EXPECT_EQ(frmAutoCQ->lblMS->text(), "(ms)");
  for (QWidget* w : {static_cast<QWidget*>(frmAutoCQ->ChkAutoCQ), static_cast<QWidget*>(frmAutoCQ->lblRepeatMessage),
                     static_cast<QWidget*>(frmAutoCQ->lblInterval), static_cast<QWidget*>(frmAutoCQ->lblMS)})
    EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
  EXPECT_LE(frmAutoCQ->lblRepeatMessage->geometry().right(), frmAutoCQ->ComboBoxMessage->x());
  EXPECT_LE(frmAutoCQ->lblInterval->geometry().right(), frmAutoCQ->SpinEditInterval->x());
  const QList<QWidget*> tabs{frmAutoCQ->ComboBoxMessage, frmAutoCQ->SpinEditInterval, frmAutoCQ->ChkAutoCQ,
                             frmAutoCQ->btnOK, frmAutoCQ->btnCancel};
  EXPECT_EQ(TabOrder(tabs), tabs);

  Open();
  EXPECT_TRUE(frmAutoCQ->isVisible());
  EXPECT_EQ(Entries(), (QStringList{"Msg 1", "Msg 2", "CQ DX", "Msg 4", "Msg 5", "Msg 6", "Msg 7"}));
  EXPECT_EQ(frmAutoCQ->ComboBoxMessage->currentIndex(), 0);
  EXPECT_FALSE(frmAutoCQ->ChkAutoCQ->isChecked());
  EXPECT_EQ(frmAutoCQ->SpinEditInterval->value(), 2500);
  EXPECT_EQ(frmAutoCQ->SpinEditInterval->text(), "2500");
  for (QWidget* w : Five()) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(frmAutoCQ->ChkAutoCQ->isEnabled());
  EXPECT_TRUE(frmAutoCQ->btnOK->isEnabled());
  EXPECT_TRUE(frmAutoCQ->btnCancel->isEnabled());
}

TEST_F(AutoCQDialog, EveryOpeningHasSevenEntriesWithTheCurrentCaptions) {
  Open();
  Open();
  frmMain->msgButtons[6]->setText("Contest");
  Open();
  EXPECT_EQ(Entries(), (QStringList{"Msg 1", "Msg 2", "CQ DX", "Msg 4", "Msg 5", "Msg 6", "Contest"}));
}

TEST_F(AutoCQDialog, TheBoxEnablesTheFiveAndCancelUndoesIt) {
  Open();
  QTest::mouseClick(frmAutoCQ->ChkAutoCQ, Qt::LeftButton, {}, QPoint(5, 8));
  ASSERT_TRUE(frmAutoCQ->ChkAutoCQ->isChecked());
  for (QWidget* w : Five()) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  frmAutoCQ->ComboBoxMessage->setCurrentIndex(4);
  frmAutoCQ->SpinEditInterval->setValue(9000);
  frmAutoCQ->btnCancel->click();
  EXPECT_FALSE(frmAutoCQ->isVisible());
  EXPECT_FALSE(frmMain->autoCQEnabled);
  Open();
  EXPECT_FALSE(frmAutoCQ->ChkAutoCQ->isChecked());
  for (QWidget* w : Five()) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_EQ(frmAutoCQ->ComboBoxMessage->currentIndex(), 0);
  EXPECT_EQ(frmAutoCQ->SpinEditInterval->value(), 2500);
  // The menu command while open with unconfirmed edits returns to the player state too.
  frmAutoCQ->ChkAutoCQ->setChecked(true);
  Open();
  EXPECT_FALSE(frmAutoCQ->ChkAutoCQ->isChecked());
}

TEST_F(AutoCQDialog, OkStoresTheThreeValuesAndStartsNothing) {
  Open();
  frmAutoCQ->ChkAutoCQ->setChecked(true);
  frmAutoCQ->ComboBoxMessage->setCurrentIndex(2);
  frmAutoCQ->SpinEditInterval->setValue(1500);
  frmAutoCQ->btnOK->click();
  EXPECT_FALSE(frmAutoCQ->isVisible());
  EXPECT_TRUE(frmMain->autoCQEnabled);
  EXPECT_EQ(frmMain->autoCQInterval, 1500);
  EXPECT_EQ(frmMain->autoCQMessage, 2);
  EXPECT_FALSE(frmMain->TimerAutoCQ->isActive());
  Open();
  EXPECT_TRUE(frmAutoCQ->ChkAutoCQ->isChecked());
  for (QWidget* w : Five()) EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(frmAutoCQ->ComboBoxMessage->currentIndex(), 2);
  EXPECT_EQ(frmAutoCQ->SpinEditInterval->value(), 1500);
  // Unticked, the other two values are stored all the same.
  frmAutoCQ->ChkAutoCQ->setChecked(false);
  frmAutoCQ->ComboBoxMessage->setCurrentIndex(6);
  frmAutoCQ->SpinEditInterval->setValue(60000);
  frmAutoCQ->btnOK->click();
  EXPECT_FALSE(frmMain->autoCQEnabled);
  EXPECT_EQ(frmMain->autoCQInterval, 60000);
  EXPECT_EQ(frmMain->autoCQMessage, 6);
}

TEST_F(AutoCQDialog, ArrowsStepByFiveHundredAndStopAtTheBounds) {
  Open();
  frmAutoCQ->ChkAutoCQ->setChecked(true);
  TSpinEdit* spin = frmAutoCQ->SpinEditInterval;
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(spin->value(), 3000);
  spin->setValue(59500);
  QTest::keyClick(spin, Qt::Key_Up);
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(spin->value(), 60000);
  spin->setValue(1000);
  QTest::keyClick(spin, Qt::Key_Down);
  QTest::keyClick(spin, Qt::Key_Down);
  EXPECT_EQ(spin->value(), 500);
  spin->setValue(100);  // set in code: shown at the nearer bound
  EXPECT_EQ(spin->text(), "500");
  spin->setValue(70000);
  EXPECT_EQ(spin->text(), "60000");
}

TEST_F(AutoCQDialog, EnterInTheIntervalFieldDoesNotPressOk) {
  Open();
  frmAutoCQ->ChkAutoCQ->setChecked(true);
  TSpinEdit* spin = frmAutoCQ->SpinEditInterval;
  spin->selectAll();
  QTest::keyClicks(spin, "4000");
  QTest::keyClick(spin, Qt::Key_Return);
  QTest::keyClick(spin, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(frmAutoCQ->isVisible());
  EXPECT_FALSE(frmMain->autoCQEnabled);
  // Enter elsewhere, in the check box, does press OK.
  QTest::keyClick(frmAutoCQ->ChkAutoCQ, Qt::Key_Return);
  EXPECT_FALSE(frmAutoCQ->isVisible());
  EXPECT_EQ(frmMain->autoCQInterval, 4000);
}

struct IntervalCase {
  const char* name;
  const char* typed;
  int stored;
};

class AutoCQIntervalText : public AutoCQDialog, public ::testing::WithParamInterface<IntervalCase> {};

// Typed, then the focus leaves the field for OK, as a mouse click on OK does.
TEST_P(AutoCQIntervalText, OkStoresAValueWithinTheBounds) {
  const IntervalCase& c = GetParam();
  Open();
  frmAutoCQ->ChkAutoCQ->setChecked(true);
  ASSERT_TRUE(QTest::qWaitForWindowActive(frmAutoCQ));
  TSpinEdit* spin = frmAutoCQ->SpinEditInterval;
  spin->setFocus();
  spin->selectAll();
  QTest::keyClick(spin, Qt::Key_Delete);
  QTest::keyClicks(spin, c.typed);
  frmAutoCQ->btnOK->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(spin->text(), QString::number(c.stored));
  frmAutoCQ->btnOK->click();
  EXPECT_EQ(frmMain->autoCQInterval, c.stored);

  // Clicked in code with the focus still in the field, OK reads the same value.
  Open();
  spin->setFocus();
  spin->selectAll();
  QTest::keyClick(spin, Qt::Key_Delete);
  QTest::keyClicks(spin, c.typed);
  frmAutoCQ->btnOK->click();
  EXPECT_EQ(frmMain->autoCQInterval, c.stored);
}

INSTANTIATE_TEST_SUITE_P(Texts, AutoCQIntervalText,
                         ::testing::Values(IntervalCase{"WithinBounds", "1500", 1500},
                                           IntervalCase{"BelowLowerBound", "100", 500},
                                           IntervalCase{"AboveUpperBound", "70000", 60000},
                                           IntervalCase{"Empty", "", 500}, IntervalCase{"LoneSign", "-", 500},
                                           IntervalCase{"Negative", "-3000", 500},
                                           IntervalCase{"BeyondThirtyTwoBits", "99999999999", 500},
                                           IntervalCase{"LettersRefusedAsTyped", "7x5", 500}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
