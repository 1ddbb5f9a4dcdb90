#include "platform/soundfile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/fd.h"
#include "platform/mci.h"
#include "platform/replacefile.h"

using namespace mci;

namespace soundfile {

namespace {
constexpr int kMaxChannels = 8;
constexpr int kMaxRate = 384000;
constexpr sf_count_t kChunkFrames = 1024;  // decoded at a time

struct TSndfileDeleter {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using TSndfilePtr = std::unique_ptr<SNDFILE, TSndfileDeleter>;

}  // namespace

struct TSoundReader::Impl {
  TFd fd;
  off_t size = 0;  // at the open: a file found smaller later was cut short
  SF_INFO info{};
  TSndfilePtr file;
  sf_count_t maxFrames = 0;
  sf_count_t position = 0;  // frames read since the start
  std::vector<float> chunk;

  bool CutShort() const {
    struct stat st {};
    return ::fstat(fd.get(), &st) != 0 || st.st_size < size;
  }
};

TSoundReader::TSoundReader() : impl_(std::make_unique<Impl>()) {}
TSoundReader::~TSoundReader() = default;

uint32_t TSoundReader::rate() const { return static_cast<uint32_t>(impl_->info.samplerate); }
uint8_t TSoundReader::channels() const { return static_cast<uint8_t>(impl_->info.channels); }

uint32_t TSoundReader::Open(const std::string& path) {
  Impl& r = *impl_;
  r.file.reset();
  r.fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (r.fd.get() < 0) return MCIERR_FILE_NOT_FOUND;
  struct stat st {};
  if (::fstat(r.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return MCIERR_FILE_NOT_FOUND;
  r.size = st.st_size;
  r.info = SF_INFO{};
  r.file.reset(sf_open_fd(r.fd.get(), SFM_READ, &r.info, SF_FALSE));
  if (!r.file) return MCIERR_INVALID_FILE;
  if (r.info.channels < 1 || r.info.channels > kMaxChannels || r.info.samplerate < 1000 ||
      r.info.samplerate > kMaxRate || r.info.frames < 0)
    return MCIERR_INVALID_FILE;
  r.maxFrames = static_cast<sf_count_t>(kMaxSeconds) * r.info.samplerate;
  if (r.info.frames > r.maxFrames) return MCIERR_OUT_OF_MEMORY;
  r.chunk.assign(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(r.info.channels), 0.0f);
  // A header is not proof of a sound: the first block must decode.
  std::vector<int16_t> first(r.chunk.size());
  if (Read(first.data(), static_cast<size_t>(kChunkFrames)) <= 0 || !Rewind()) return MCIERR_INVALID_FILE;
  return 0;
}

bool TSoundReader::Rewind() {
  Impl& r = *impl_;
  if (!r.file) return false;
  if (sf_seek(r.file.get(), 0, SEEK_SET) != 0) {
    // Not every format seeks: open it again from the descriptor.
    SF_INFO info{};
    r.file.reset();
    if (::lseek(r.fd.get(), 0, SEEK_SET) != 0) return false;
    r.file.reset(sf_open_fd(r.fd.get(), SFM_READ, &info, SF_FALSE));
    if (!r.file || info.channels != r.info.channels || info.samplerate != r.info.samplerate) {
      r.file.reset();
      return false;
    }
  }
  r.position = 0;
  return true;
}

long TSoundReader::Read(int16_t* out, size_t frames) {
  Impl& r = *impl_;
  if (!r.file) return -1;
  const auto channels = static_cast<size_t>(r.info.channels);
  size_t done = 0;
  while (done < frames && r.position < r.maxFrames) {
    const sf_count_t want = std::min({kChunkFrames, static_cast<sf_count_t>(frames - done), r.maxFrames - r.position});
    const sf_count_t got = sf_readf_float(r.file.get(), r.chunk.data(), want);
    if (got < 0) return -1;
    for (size_t i = 0; i < static_cast<size_t>(got) * channels; ++i) {
      float v = r.chunk[i];
      if (!std::isfinite(v)) v = 0.0f;
      v = std::clamp(v, -1.0f, 1.0f);
      out[done * channels + i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
    }
    done += static_cast<size_t>(got);
    r.position += got;
    if (got < want) {
      // The end of the data, unless the file failed or was cut under us.
      if (sf_error(r.file.get()) != SF_ERR_NO_ERROR || r.CutShort()) return -1;
      break;
    }
  }
  return static_cast<long>(done);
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
