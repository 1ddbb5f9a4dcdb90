#include "player/extcontrol.h"

#include <algorithm>

#include "platform/diagnostic.h"
#include "player/application.h"
#include "player/glyphs.h"
#include "player/main.h"

TfrmExtControl* frmExtControl = nullptr;

TfrmExtControl::TfrmExtControl() {
  setupUi(this);
  setFixedSize(263, 212);
  move(491, 220);
  knOK->setIcon(OkGlyph());
  knCancel->setIcon(CancelGlyph());
  // The text reads like a label: button face behind it.
  QPalette palette = Memo1->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  Memo1->setPalette(palette);
  // The desktop font is wider than the one the layout was drawn for: widen the check box
  // where its caption would be clipped, and let the text scroll where it wraps past the bottom.
  chkHook->resize(std::max(chkHook->width(), chkHook->sizeHint().width()), chkHook->height());
  Memo1->document()->setDocumentMargin(1);
  chkHook->setFocus();

  connect(knOK, &QPushButton::clicked, this, [this] { Dispatch([this] { knOKClick(); }); });
  connect(knCancel, &QPushButton::clicked, this, [this] { Dispatch([this] { knCancelClick(); }); });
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
