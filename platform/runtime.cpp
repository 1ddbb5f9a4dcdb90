#include "platform/runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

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

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

bool CreateDir(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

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
