// Fuzzes the settings reader: any bytes as settings.ini, read line by line and parsed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "player/settingsfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/quorvel-fuzz-reader-" + std::to_string(getpid()) + ".ini";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  try {
    TTextReader reader(path);
    std::string line;
    while (reader.ReadLine(line)) {
      try {
        const TSettingsLine setting = ParseSettingsLine(line);
        if ((setting.kind == TSettingsLine::kFilepath || setting.kind == TSettingsLine::kBtnText) &&
            (setting.index < 0 || setting.index > 6))
          __builtin_trap();  // a message index outside the seven messages
        if (setting.kind != TSettingsLine::kOther && line.find('=') == std::string::npos) __builtin_trap();
      } catch (const EConvertError&) {
      }
    }
  } catch (const EInOutError&) {
  }
  return 0;
}
