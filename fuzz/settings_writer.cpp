// Fuzzes the settings writer on an arbitrary file: the input is "key NUL value NUL file".
// After a successful write every line ends with CR LF, the line count is unchanged, and every
// line whose key is another is copied unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/settingsfile.h"

namespace {
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t a = input.find('\0');
  if (a == std::string::npos) return 0;
  const size_t b = input.find('\0', a + 1);
  if (b == std::string::npos) return 0;
  const std::string key = input.substr(0, a);
  const std::string value = input.substr(a + 1, b - a - 1);
  const std::string before = input.substr(b + 1);

  static const std::string path = "/tmp/quorvel-fuzz-writer-" + std::to_string(getpid()) + ".ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << before;
  }
  bool written = true;
  try {
    WriteSettingFile(path, key, value);
  } catch (const EInOutError&) {
    written = false;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string after = s.str();
  if (!written) {
    if (after != before) __builtin_trap();  // a failed write must leave the file whole
    return 0;
  }
  const std::vector<std::string> old = Lines(before), now = Lines(after);
  if (old.size() != now.size()) __builtin_trap();
  size_t crlf = 0;
  for (size_t i = 0; i + 1 < after.size(); ++i)
    if (after[i] == '\r' && after[i + 1] == '\n') ++crlf;
  if (crlf != now.size() || (!after.empty() && after.substr(after.size() - 2) != "\r\n")) __builtin_trap();
  for (size_t i = 0; i < old.size(); ++i) {
    const size_t eq = old[i].find('=');
    const bool matches = eq != std::string::npos && old[i].substr(0, eq) == key;
    if (matches ? now[i] != key + "=" + value : now[i] != old[i]) __builtin_trap();
  }
  return 0;
}
