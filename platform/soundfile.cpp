#include "platform/soundfile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/mci.h"
#include "platform/replacefile.h"

using namespace mci;

namespace soundfile {

namespace {
constexpr int kMaxChannels = 8;
constexpr int kMaxRate = 384000;
constexpr size_t kMaxSamples = size_t{kMaxSeconds} * 48000 * 2;  // 115 MB: ten minutes of stereo

struct TSndfileDeleter {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using TSndfilePtr = std::unique_ptr<SNDFILE, TSndfileDeleter>;

class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() { reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};
}  // namespace

// Reads a whole sound file into 16-bit samples; 0 or an MCI error code.
uint32_t Decode(const std::string& path, TSound& sound) {
  TFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return MCIERR_FILE_NOT_FOUND;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return MCIERR_FILE_NOT_FOUND;
  SF_INFO info{};
  TSndfilePtr file(sf_open_fd(fd.get(), SFM_READ, &info, SF_FALSE));
  if (!file) return MCIERR_INVALID_FILE;
  if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1000 ||
      info.samplerate > kMaxRate || info.frames < 0)
    return MCIERR_INVALID_FILE;
  const auto maxFrames = static_cast<sf_count_t>(kMaxSeconds) * info.samplerate;
  const auto channels = static_cast<size_t>(info.channels);
  if (info.frames > maxFrames || static_cast<size_t>(info.frames) * channels > kMaxSamples)
    return MCIERR_OUT_OF_MEMORY;
  std::vector<float> chunk(4096 * channels);
  std::vector<int16_t>& samples = sound.samples;
  samples.clear();
  for (;;) {
    const sf_count_t got = sf_readf_float(file.get(), chunk.data(), 4096);
    if (got <= 0) break;
    if (static_cast<sf_count_t>(samples.size() / channels) + got > maxFrames ||
        samples.size() + static_cast<size_t>(got) * channels > kMaxSamples)
      return MCIERR_OUT_OF_MEMORY;
    for (size_t i = 0; i < static_cast<size_t>(got) * channels; ++i) {
      float v = chunk[i];
      if (!std::isfinite(v)) v = 0.0f;
      v = std::clamp(v, -1.0f, 1.0f);
      samples.push_back(static_cast<int16_t>(std::lrint(v * 32767.0f)));
    }
  }
  if (samples.empty()) return MCIERR_INVALID_FILE;
  sound.rate = static_cast<uint32_t>(info.samplerate);
  sound.channels = static_cast<uint8_t>(info.channels);
  return 0;
}

// Writes 16-bit mono 11025 Hz WAV over the target with ReplaceFile: a new recording file gets
// mode 0644, one saved over an existing file keeps what that file was.
uint32_t SaveWav(const std::string& path, const std::vector<int16_t>& samples) {
  const auto write = [&samples](int fd) {
    SF_INFO info{};
    info.samplerate = kRecordRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    TSndfilePtr file(sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE));
    if (!file) return false;
    const auto frames = static_cast<sf_count_t>(samples.size());
    const bool written = sf_write_short(file.get(), samples.data(), frames) == frames;
    return sf_close(file.release()) == 0 && written;
  };
  return ReplaceFile(path, write, 0644) == 0 ? 0 : MCIERR_FILE_NOT_SAVED;
}

}  // namespace soundfile
