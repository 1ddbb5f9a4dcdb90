#include "player/settingsfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/replacefile.h"

namespace {
std::string SystemError(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void NotAnInteger(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid integer value");
}
}  // namespace

int32_t StrToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool hex = false;
  bool negative = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) NotAnInteger(text);
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (hex) {
      const int d = HexDigit(text[i]);
      if (d < 0) NotAnInteger(text);
      value = value * 16 + static_cast<uint64_t>(d);
      if (value > 0xFFFFFFFFull) NotAnInteger(text);
    } else {
      if (text[i] < '0' || text[i] > '9') NotAnInteger(text);
      value = value * 10 + static_cast<uint64_t>(text[i] - '0');
      if (value > 2147483648ull) NotAnInteger(text);
    }
  }
  if (hex) return static_cast<int32_t>(static_cast<uint32_t>(value));
  if (negative) return static_cast<int32_t>(-static_cast<int64_t>(value));
  if (value > 2147483647ull) NotAnInteger(text);
  return static_cast<int32_t>(value);
}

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

TTextReader::TTextReader(const std::string& path) : path_(path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw EInOutError(SystemError("Cannot open", path));
  if (S_ISDIR(st.st_mode)) throw EInOutError("Cannot open \"" + path + "\": is a folder");
  in_.open(path, std::ios::in | std::ios::binary);
  if (!in_.is_open()) throw EInOutError(SystemError("Cannot open", path));
}

bool TTextReader::ReadLine(std::string& line) {
  if (!std::getline(in_, line)) {
    if (in_.bad()) throw EInOutError("Cannot read \"" + path_ + "\"");
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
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
      text += key + "=" + value;
    else
      text += line;
    text += "\r\n";
  }

  const int error = ReplaceFile(path, [&text](int fd) { return WriteAll(fd, text); });
  if (error != 0) throw EInOutError("Cannot write \"" + path + "\": " + std::strerror(error));
}
