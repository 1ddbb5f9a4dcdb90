// An image control standing in for the VCL's TImage: it owns its picture and draws it at its
// place and size. With AutoSize on, loading a picture gives the control the picture's size.
#pragma once

#include <QWidget>
#include <cstddef>

#include "vcl/jpeg.h"

class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent = nullptr);

  bool AutoSize = false;
  TJPEGImage& Picture() { return picture_; }
  // Loads the JPEG data (reading its header only) and, with AutoSize, takes its size.
  bool LoadPicture(const void* data, size_t size);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TJPEGImage picture_;
};
