// Sound files through libsndfile: a whole file read into 16-bit samples for playback, and a
// recording written as 16-bit PCM mono WAV at 11025 Hz. Both return 0 or an MCI error code and
// never throw; a damaged or hostile file is refused, never trusted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundfile {

constexpr uint32_t kRecordRate = 11025;
constexpr uint32_t kMaxSeconds = 600;  // longer sounds are refused at open, recordings cut

struct TSound {
  uint32_t rate = 0;
  uint8_t channels = 0;
  std::vector<int16_t> samples;  // interleaved
};

// Refuses a missing file, a folder or other non-regular file, anything libsndfile cannot
// decode, odd channel counts or rates, silence of no length, and sounds over ten minutes.
uint32_t Decode(const std::string& path, TSound& sound);

// Saves the recording whole with ReplaceFile (platform/replacefile.h): a failure leaves an
// existing target whole, a link is followed, an existing file keeps its mode, owner and group,
// and a read-only one is refused. A new file gets mode 0644.
uint32_t SaveWav(const std::string& path, const std::vector<int16_t>& samples);

}  // namespace soundfile
