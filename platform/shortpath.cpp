#include "platform/shortpath.h"

#include <climits>
#include <cstdlib>
#include <cstring>

uint32_t GetShortPathNameA(const char* longPath, char* shortPath, uint32_t bufferLength) {
  if (longPath == nullptr || *longPath == '\0') return 0;
  char* resolved = realpath(longPath, nullptr);
  if (resolved == nullptr) return 0;
  const size_t len = std::strlen(resolved);
  uint32_t result;
  if (shortPath != nullptr && len < bufferLength) {
    std::memcpy(shortPath, resolved, len + 1);
    result = static_cast<uint32_t>(len);
  } else {
    result = static_cast<uint32_t>(len + 1);
  }
  std::free(resolved);
  return result;
}

std::string GetShortPath(const std::string& path) {
  char buffer[260];
  const uint32_t count = GetShortPathNameA(path.c_str(), buffer, 259);
  if (count == 0 || count > 259) return std::string();
  return std::string(buffer, count);
}
