// The "settings.ini" format: what one line says, and the one-key writer. Every failure is an
// exception (platform/runtime.h); the callers decide what to show.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime.h"

// What one line of settings.ini says. The key stands before the first "="; for "filepath" and
// "btnText" the one character before the "=" is the message digit, converted with StrToInt
// (so anything but a digit throws). Digits 7 to 9 name no message and the line is ignored.
struct TSettingsLine {
  enum Kind { kOther, kFilepath, kBtnText, kPTTPort, kPTTDelay } kind = kOther;
  int index = 0;       // message index, for kFilepath and kBtnText
  std::string value;   // the text after the first "="
  int32_t number = 0;  // the converted value, for kPTTDelay
};
TSettingsLine ParseSettingsLine(const std::string& line);  // throws EConvertError

// Replaces the value of every line whose key (the text before its first "=") equals key.
// Other lines are copied unchanged, no key is added, and every line is written with CR LF.
// The file is saved whole with ReplaceFile (platform/replacefile.h): through a link, keeping
// mode, owner and group, in place where its folder takes no new file; a read-only file is
// refused. Throws EInOutError on any failure, and for a value holding CR or LF (it would add a
// line to the file).
void WriteSettingFile(const std::string& path, const std::string& key, const std::string& value);
