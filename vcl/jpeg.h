// A JPEG picture decoded with libjpeg, standing in for the VCL's TJPEGImage.
//
// LoadFromMemory copies the data and reads only the header (width, height, components); it
// returns false, and leaves the picture empty, when the data is not a readable JPEG header.
// The pixels are decoded the first time the picture is drawn (or Bitmap is asked for) and kept
// for every later paint. Damaged data never ends the process: libjpeg's fatal errors unwind
// to the caller, a picture whose scan cannot be decoded draws nothing, and a failed decode is
// not retried. Pictures above 16384 pixels a side are refused at load.
#pragma once

#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <vector>

class QPainter;

class TJPEGImage {
 public:
  bool LoadFromMemory(const void* data, size_t size);

  bool Empty() const { return width_ == 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Components() const { return components_; }  // colour components in the file
  bool Decoded() const { return decoded_; }

  // The decoded pixels (decoding them on first use); a null image when they cannot be decoded.
  const QImage& Bitmap();
  // Draws the picture scaled into rect; nothing when it is empty or cannot be decoded.
  void Draw(QPainter& painter, const QRect& rect);

 private:
  std::vector<uint8_t> data_;
  int width_ = 0;
  int height_ = 0;
  int components_ = 0;
  bool decoded_ = false;  // a decode was attempted
  QImage bitmap_;
};
