// The open-file dialog: Qt's own file dialog (alike on every desktop) with the platform's
// default options: no read-only box, resizable, and the chosen file need not exist.
#pragma once

#include <QFileDialog>

QFileDialog* CreateOpenDialog(QWidget* parent, const QString& filter);
