#include "vcl/opendialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>

QFileDialog* CreateOpenDialog(QWidget* parent, const QString& filter) {
  auto* dialog = new QFileDialog(parent, QString(), QString(), filter);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // The name field's completer opens its popup again when the file system model has read a
  // folder, also after the dialog has closed: a name typed and confirmed before the folder was
  // read would leave the popup over the window below, taking its next click. Once the dialog
  // has closed, the popup is hidden and the completer has nothing left to complete.
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QCompleter* completer = edit ? edit->completer() : nullptr;
    if (completer == nullptr) return;
    completer->popup()->hide();
    completer->setCompletionPrefix(QString());
  });
  return dialog;
}
