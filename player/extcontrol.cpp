#include "player/extcontrol.h"

#include "platform/diagnostic.h"
#include "player/main.h"
#include "vcl/application.h"
#include "vcl/dialoglook.h"
#include "vcl/glyphs.h"

TfrmExtControl* frmExtControl = nullptr;

TfrmExtControl::TfrmExtControl() {
  setupUi(this);
  setFixedSize(263, 212);
  move(491, 220);
  knOK->setIcon(OkGlyph());
  knCancel->setIcon(CancelGlyph());
  UseDialogFont(this);
  FitCaption(chkHook);
  // The text reads like a label: button face behind it. In the dialogs' face one pixel smaller
  // each of its lines fits on one line, and all eight fit in its height.
  QPalette palette = Memo1->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  Memo1->setPalette(palette);
  QFont small = font();
  small.setPixelSize(font().pixelSize() - 1);
  Memo1->setFont(small);
  Memo1->document()->setDocumentMargin(1);
  chkHook->setFocus();

  ConnectHandler(knOK, &QPushButton::clicked, this, &TfrmExtControl::knOKClick);
  ConnectHandler(knCancel, &QPushButton::clicked, this, &TfrmExtControl::knCancelClick);
  Dispatch([this] { FormCreate(); });
}

void TfrmExtControl::FormCreate() { setWindowTitle(Application.Title); }

void TfrmExtControl::knOKClick() {
  if (chkHook->isChecked()) {
    std::string errorText;  // a failed activation shows no box; standard error says why
    frmMain->Hook->ActivateHook(errorText);
    if (!errorText.empty()) Diagnostic("keyboard hook: " + errorText);
  } else {
    frmMain->Hook->DeactivateHook();
  }
  hide();
}

void TfrmExtControl::knCancelClick() { hide(); }
