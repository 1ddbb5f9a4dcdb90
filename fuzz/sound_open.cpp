// Fuzzes opening an arbitrary file as a sound: either it is refused with an error code, or it
// gives whole frames of a sane channel count and rate.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/soundfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/quorvel-fuzz-sound-" + std::to_string(getpid()) + ".wav";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  soundfile::TSound sound;
  if (soundfile::Decode(path, sound) != 0) return 0;
  if (sound.channels < 1 || sound.channels > 8 || sound.rate < 1000) __builtin_trap();
  if (sound.samples.empty() || sound.samples.size() % sound.channels != 0) __builtin_trap();
  if (sound.samples.size() / sound.channels > size_t{soundfile::kMaxSeconds} * sound.rate) __builtin_trap();
  return 0;
}
