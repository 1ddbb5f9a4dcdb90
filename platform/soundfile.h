// Sound files through libsndfile: a file kept open for playback and read as it plays, in
// 16-bit samples, and a recording written as 16-bit PCM mono WAV at 11025 Hz. They return 0 or
// an MCI error code and never throw; a damaged or hostile file is refused, never trusted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace soundfile {

constexpr uint32_t kRecordRate = 11025;
constexpr uint32_t kMaxSeconds = 600;  // longer sounds are refused at open, recordings cut

// A sound file open for playback. Open reads the header and one first block, nothing more;
// Read then decodes as much as it is asked for. Not thread-safe: one caller at a time.
class TSoundReader {
 public:
  TSoundReader();
  ~TSoundReader();
  TSoundReader(const TSoundReader&) = delete;
  TSoundReader& operator=(const TSoundReader&) = delete;

  // Refuses a missing file, a folder or other non-regular file, anything libsndfile cannot
  // decode, odd channel counts or rates, a sound with no samples (MCIERR_INVALID_FILE), and
  // sounds over ten minutes (MCIERR_OUT_OF_MEMORY). The file stays open until the reader goes.
  uint32_t Open(const std::string& path);
  uint32_t rate() const;
  uint8_t channels() const;
  // Back to the first frame; false when the file can no longer be read.
  bool Rewind();
  // Up to `frames` interleaved frames into `out`: the count read, fewer only at the end of the
  // sound (or of its first ten minutes), or -1 on a read error, which includes the file being
  // cut short while it is read. A file removed meanwhile reads on from the open file.
  long Read(int16_t* out, size_t frames);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Saves the recording whole with ReplaceFile (platform/replacefile.h): a failure leaves an
// existing target whole, a link is followed, an existing file keeps its mode, owner and group,
// and a read-only one is refused. A new file gets mode 0644.
uint32_t SaveWav(const std::string& path, const std::vector<int16_t>& samples);

}  // namespace soundfile
