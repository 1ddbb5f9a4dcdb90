// Modal message boxes: centred on the screen, above every other window, titled "Error",
// "Warning" or "Information" with the matching icon, and one "OK" button that Enter and Esc
// both press. The box runs a nested
// event loop, so timers, posted notifications and hook events are still handled while it is
// open.
#pragma once

#include <QString>

enum class TMsgDlgType { mtError, mtWarning, mtInformation };

void MessageDlg(const QString& text, TMsgDlgType type);
