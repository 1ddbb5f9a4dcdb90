// Fuzzes opening an arbitrary file as a sound and reading it through: either it is refused with
// an error code, or it gives a sane channel count and rate, and at most ten minutes of frames.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/soundfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/quorvel-fuzz-sound-" + std::to_string(getpid()) + ".wav";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  soundfile::TSoundReader sound;
  if (sound.Open(path) != 0) return 0;
  if (sound.channels() < 1 || sound.channels() > 8 || sound.rate() < 1000) __builtin_trap();
  std::vector<int16_t> block(4096 * sound.channels());
  size_t frames = 0;
  for (int pass = 0; pass < 2; ++pass) {  // a second pass after a rewind reads the same
    size_t count = 0;
    for (long got; (got = sound.Read(block.data(), 4096)) > 0;) count += static_cast<size_t>(got);
    if (count == 0 || count > size_t{soundfile::kMaxSeconds} * sound.rate()) __builtin_trap();
    if (pass == 1 && count != frames) __builtin_trap();
    frames = count;
    if (!sound.Rewind()) __builtin_trap();
  }
  return 0;
}
