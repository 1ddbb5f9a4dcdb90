#include "vcl/jpeg.h"

#include <jpeglib.h>
#include <QPainter>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxSide = 16384;

// libjpeg reports a fatal error by calling error_exit, which must not return; it jumps back
// to the setjmp of the call in progress instead of ending the process.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

void Silent(j_common_ptr) {}

struct Header {
  int width = 0;
  int height = 0;
  int components = 0;
};

// Reads the header into *header; with pixels given, also decodes the picture into them
// (RGB888 or Grayscale8 rows of width * channels bytes, preallocated by the caller, for the
// header read before). False on any fatal error, or a picture other than that header said.
// Only C frames lie between the setjmp and the longjmp, and no object with a destructor is
// created after the setjmp.
bool Read(const uint8_t* data, size_t size, Header* header, uint8_t* pixels = nullptr, int channels = 0) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = Silent;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (pixels == nullptr) {
    header->width = static_cast<int>(cinfo.image_width);
    header->height = static_cast<int>(cinfo.image_height);
    header->components = cinfo.num_components;
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  cinfo.out_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (static_cast<int>(cinfo.output_width) != header->width ||
      static_cast<int>(cinfo.output_height) != header->height || cinfo.output_components != channels) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const size_t stride = static_cast<size_t>(header->width) * static_cast<size_t>(channels);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels + static_cast<size_t>(cinfo.output_scanline) * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool TJPEGImage::LoadFromMemory(const void* data, size_t size) {
  *this = TJPEGImage();
  if (data == nullptr || size == 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  Header header;
  if (!Read(bytes, size, &header)) return false;
  if (header.width <= 0 || header.height <= 0 || header.width > kMaxSide || header.height > kMaxSide) return false;
  data_.assign(bytes, bytes + size);
  width_ = header.width;
  height_ = header.height;
  components_ = header.components;
  return true;
}

const QImage& TJPEGImage::Bitmap() {
  if (decoded_ || Empty()) return bitmap_;
  decoded_ = true;
  // Grey pictures stay grey; everything else (YCbCr, RGB, CMYK/YCCK) libjpeg turns into RGB
  // where it can, and reports a fatal error where it cannot.
  const int channels = components_ == 1 ? 1 : 3;
  QImage image(width_, height_, channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  if (image.isNull()) return bitmap_;
  std::vector<uint8_t> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_) * channels);
  Header header{width_, height_, components_};
  if (!Read(data_.data(), data_.size(), &header, pixels.data(), channels)) return bitmap_;
  const size_t stride = static_cast<size_t>(width_) * channels;
  for (int y = 0; y < height_; ++y) std::memcpy(image.scanLine(y), pixels.data() + y * stride, stride);
  bitmap_ = image;
  return bitmap_;
}

void TJPEGImage::Draw(QPainter& painter, const QRect& rect) {
  const QImage& image = Bitmap();
  if (!image.isNull()) painter.drawImage(rect, image);
}
