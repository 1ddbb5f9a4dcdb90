#include "player/autocq.h"

#include "player/main.h"
#include "vcl/application.h"
#include "vcl/dialoglook.h"
#include "vcl/glyphs.h"

TfrmAutoCQ* frmAutoCQ = nullptr;

TfrmAutoCQ::TfrmAutoCQ() {
  setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFixedSize(214, 146);
  move(483, 211);
  UseDialogFont(this);
  for (QWidget* w : {static_cast<QWidget*>(ChkAutoCQ), static_cast<QWidget*>(lblRepeatMessage),
                     static_cast<QWidget*>(lblInterval), static_cast<QWidget*>(lblMS)})
    FitCaption(w);
  btnOK->setIcon(OkGlyph());
  btnCancel->setIcon(CancelGlyph());

  ConnectHandler(ChkAutoCQ, &QCheckBox::toggled, this, &TfrmAutoCQ::ChkAutoCQClick);
  ConnectHandler(btnOK, &QPushButton::clicked, this, &TfrmAutoCQ::btnOKClick);
  ConnectHandler(btnCancel, &QPushButton::clicked, this, &TfrmAutoCQ::btnCancelClick);

  Dispatch([this] { FormCreate(); });
}

void TfrmAutoCQ::FormCreate() { setWindowTitle(QStringLiteral("Auto CQ")); }

void TfrmAutoCQ::LoadFromMain() {
  ComboBoxMessage->clear();
  for (QPushButton* button : frmMain->msgButtons) ComboBoxMessage->addItem(button->text());
  ChkAutoCQ->setChecked(frmMain->autoCQEnabled);
  SpinEditInterval->setValue(frmMain->autoCQInterval);
  ComboBoxMessage->setCurrentIndex(frmMain->autoCQMessage);
}

void TfrmAutoCQ::ChkAutoCQClick(QObject*) {
  const bool on = ChkAutoCQ->isChecked();
  for (QWidget* w :
       {static_cast<QWidget*>(lblMS), static_cast<QWidget*>(lblRepeatMessage), static_cast<QWidget*>(lblInterval),
        static_cast<QWidget*>(SpinEditInterval), static_cast<QWidget*>(ComboBoxMessage)})
    w->setEnabled(on);
}

void TfrmAutoCQ::btnOKClick(QObject*) {
  // Settle a number typed outside the bounds, as the focus leaving the field does.
  SpinEditInterval->interpretText();
  frmMain->autoCQEnabled = ChkAutoCQ->isChecked();
  frmMain->autoCQInterval = SpinEditInterval->value();
  frmMain->autoCQMessage = static_cast<uint8_t>(ComboBoxMessage->currentIndex());
  hide();
}

void TfrmAutoCQ::btnCancelClick(QObject*) { hide(); }
