#include "player/settingsfile.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/replacefile.h"

TSettingsLine ParseSettingsLine(const std::string& line) {
  TSettingsLine result;
  const size_t e = line.find('=');
  if (e == std::string::npos) return result;
  result.value = line.substr(e + 1);
  if ((e == 9 && line.compare(0, 8, "filepath") == 0) || (e == 8 && line.compare(0, 7, "btnText") == 0)) {
    result.index = StrToInt(std::string(1, line[e - 1]));
    if (result.index <= 6) result.kind = e == 9 ? TSettingsLine::kFilepath : TSettingsLine::kBtnText;
  } else if (e == 7 && line.compare(0, 7, "PTTPort") == 0) {
    result.kind = TSettingsLine::kPTTPort;
  } else if (e == 8 && line.compare(0, 8, "PTTDelay") == 0) {
    result.kind = TSettingsLine::kPTTDelay;
    result.number = StrToInt(result.value);
  }
  return result;
}

void WriteSettingFile(const std::string& path, const std::string& key, const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos || key.find_first_of("\r\n") != std::string::npos)
    throw EInOutError("A setting may not hold a line break");

  std::vector<std::string> lines;
  {
    TTextReader reader(path);
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
  }

  std::string text;
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    const std::string lineKey = eq == std::string::npos ? std::string() : line.substr(0, eq);
    if (eq != std::string::npos && lineKey == key)
      text.append(key).append("=").append(value);
    else
      text += line;
    text += "\r\n";
  }

  const int error = ReplaceFile(path, [&text](int fd) { return WriteAll(fd, text); });
  if (error != 0) throw EInOutError("Cannot write \"" + path + "\": " + std::strerror(error));
}
