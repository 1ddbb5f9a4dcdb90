// The 8-bit text of settings.ini on the screen. A caption or a path is kept as the bytes the
// file holds, from the read to the write; it shows as UTF-8 where those bytes are valid UTF-8,
// and otherwise as Windows-1252, the 8-bit text such files come from.
#pragma once

#include <QString>
#include <string>

class QAbstractButton;
class QLineEdit;

// The bytes as the operator reads them.
QString AnsiToText(const std::string& bytes);

// A caption or a path shown in a widget, with the file's bytes kept beside its text. While the
// text is still the one the bytes show, the bytes themselves go back to the file; a text that
// was changed goes as UTF-8 (a caption) or in the file system's own encoding (a path,
// QFile::encodeName).
void SetCaptionBytes(QAbstractButton* button, const std::string& bytes);
std::string CaptionBytes(const QAbstractButton* button);
void SetPathBytes(QLineEdit* edit, const std::string& bytes);
std::string PathBytes(const QLineEdit* edit);
