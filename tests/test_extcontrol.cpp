// The external-control dialog on the offscreen platform; switching the real hook is tested
// under Xvfb (test_hook).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

#include "player/extcontrol.h"
#include "player/main.h"
#include "tests/support/support.h"

using namespace test;

namespace {

const QString kMemo =
    "Keyboard hook is when the feels keyboard \n"
    "clicks. So you can run the software in the \n"
    "background and it responds to the F-button \n"
    "clicks. Button F1-F12 is hooked. \n"
    "\n"
    "With this enabled the software need to be in the \n"
    "background. You can not use it as normally. The \n"
    "recording doesn't work either with this enabled.";

class ExtControl : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path()));
    program = std::make_unique<Program>(dir.path());
    frmMain->Hook->HookDLL = "libquorvel-missing.so.1";  // no real hook here
  }
  TempFolder dir;
  BoxWatcher boxes;
  std::unique_ptr<Program> program;
};

TEST_F(ExtControl, Layout) {
  TfrmExtControl* d = frmExtControl;
  EXPECT_EQ(d->windowTitle(), "Quorvel 1.5");
  EXPECT_EQ(d->size(), QSize(263, 212));
  EXPECT_EQ(d->minimumSize(), d->maximumSize());
  EXPECT_EQ(d->pos(), QPoint(491, 220));
  EXPECT_FALSE(d->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(d->Groupbox1->geometry(), QRect(4, 4, 253, 173));
  EXPECT_EQ(d->Groupbox1->title(), " Extern keys ");
  EXPECT_EQ(d->chkHook->parentWidget(), d->Groupbox1);
  EXPECT_EQ(d->chkHook->pos(), QPoint(8, 24));
  EXPECT_EQ(d->chkHook->height(), 17);
  EXPECT_GE(d->chkHook->width(), 129);
  EXPECT_GE(d->chkHook->width(), d->chkHook->sizeHint().width());  // the caption fits
  EXPECT_EQ(d->chkHook->text(), "Enable keyboard hook");
  EXPECT_FALSE(d->chkHook->isChecked());
  EXPECT_EQ(d->Memo1->parentWidget(), d->Groupbox1);
  EXPECT_EQ(d->Memo1->geometry(), QRect(8, 48, 233, 113));
  EXPECT_EQ(d->Memo1->toPlainText(), kMemo);
  EXPECT_EQ(d->Memo1->frameShape(), QFrame::NoFrame);
  EXPECT_FALSE(d->Memo1->isReadOnly());
  EXPECT_EQ(d->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(d->Memo1->palette().color(QPalette::Base), d->palette().color(QPalette::Button));
  EXPECT_EQ(d->knOK->geometry(), QRect(60, 184, 75, 25));
  EXPECT_EQ(d->knOK->text(), "OK");
  EXPECT_TRUE(d->knOK->isDefault());
  EXPECT_FALSE(d->knOK->icon().isNull());
  EXPECT_EQ(d->knCancel->geometry(), QRect(140, 184, 75, 25));
  EXPECT_EQ(d->knCancel->text(), "Cancel");
  EXPECT_FALSE(d->knCancel->isDefault());
  EXPECT_FALSE(d->knCancel->icon().isNull());
  // Tab order: the check box, the text, OK, Cancel.
  EXPECT_EQ(d->chkHook->nextInFocusChain(), d->Memo1);
  frmMain->Externcontrol1->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d));
  EXPECT_EQ(QApplication::focusWidget(), d->chkHook);
  QTest::keyClick(d->chkHook, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), d->Memo1);
  QTest::keyClick(d->Memo1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), d->knOK);
  QTest::keyClick(d->knOK, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), d->knCancel);
  d->hide();
}

// The text reads like a label: all eight lines at once, each on one line of its own, with no
// scroll bar, in the fixed-size dialog.
TEST_F(ExtControl, TheWholeTextFitsWithoutScrollingOrBreakingALine) {
  TfrmExtControl* d = frmExtControl;
  frmMain->Externcontrol1->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  EXPECT_EQ(d->size(), QSize(263, 212));
  QPlainTextEdit* memo = d->Memo1;
  QTextDocument* text = memo->document();
  ASSERT_EQ(text->blockCount(), 8);
  for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
    ASSERT_NE(block.layout(), nullptr);
    EXPECT_EQ(block.layout()->lineCount(), 1) << "broken: " << block.text().toStdString();
  }
  QTextCursor end(text);
  end.movePosition(QTextCursor::End);
  EXPECT_LE(memo->cursorRect(end).bottom(), memo->viewport()->height()) << "the last line is below the fold";
  EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(memo->verticalScrollBar()->isVisible());
  EXPECT_FALSE(memo->horizontalScrollBar()->isVisible());
  d->hide();
}

TEST_F(ExtControl, EnterPressesOkAndEscDoesNothing) {
  TfrmExtControl* d = frmExtControl;
  frmMain->Externcontrol1->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d));
  QTest::keyClick(d->chkHook, Qt::Key_Escape);
  EXPECT_TRUE(d->isVisible());
  // Enter in the text starts a new line.
  d->Memo1->setFocus();
  d->Memo1->moveCursor(QTextCursor::End);
  QTest::keyClick(d->Memo1, Qt::Key_Return);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->Memo1->toPlainText(), kMemo + "\n");
  d->chkHook->setFocus();
  d->chkHook->setChecked(true);
  StderrCapture errors;
  QTest::keyClick(d->chkHook, Qt::Key_Return);
  EXPECT_FALSE(d->isVisible());
  // The hook library is missing: no box, the hook off, the box still ticked; one line on
  // standard error says why.
  EXPECT_FALSE(frmMain->Hook->Active());
  EXPECT_TRUE(d->chkHook->isChecked());
  EXPECT_TRUE(boxes.texts().isEmpty());
  const std::string said = errors.text();
  EXPECT_EQ(said.rfind("quorvel: keyboard hook: ", 0), 0u) << said;
  EXPECT_NE(said.find("libquorvel-missing.so.1"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  frmMain->Externcontrol1->trigger();
  EXPECT_TRUE(d->chkHook->isChecked());
  EXPECT_EQ(d->Memo1->toPlainText(), kMemo + "\n");  // the edit lasts
  QPointer<TfrmExtControl> alive(d);
  d->close();  // the close box hides it, and nothing more
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(alive.isNull()) << "the close box destroyed the dialog";
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(d->chkHook->isChecked());
}

TEST_F(ExtControl, CancelOnlyHides) {
  TfrmExtControl* d = frmExtControl;
  frmMain->Externcontrol1->trigger();
  d->chkHook->setChecked(true);
  d->knCancel->click();
  EXPECT_FALSE(d->isVisible());
  EXPECT_FALSE(frmMain->Hook->Active());
  frmMain->Externcontrol1->trigger();
  EXPECT_TRUE(d->chkHook->isChecked());
  d->hide();
}

}  // namespace
