#include "volume/volume.h"

#include <QPalette>
#include <QShowEvent>

#include "platform/waveout.h"
#include "vcl/application.h"

TfrmVolume* frmVolume = nullptr;

namespace {

// level * 65535 / 100 to the nearest integer, an exact half to the even neighbour.
uint32_t LevelToVolume(int level) {
  const uint32_t product = static_cast<uint32_t>(level) * 65535u;
  uint32_t q = product / 100;
  const uint32_t r = product % 100;
  if (r > 50 || (r == 50 && (q & 1u) != 0)) ++q;
  return q;
}

// left * 100 / 65535 to the nearest integer (never an exact half for whole numbers).
int VolumeToLevel(uint32_t left) { return static_cast<int>((left * 200u + 65535u) / (2u * 65535u)); }

}  // namespace

TfrmVolume::TfrmVolume()
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  setupUi(this);
  // The slider has no selection range: its groove is plain, not highlighted up to the thumb.
  QPalette plain = TrackBarVolume->palette();
  plain.setColor(QPalette::Highlight, plain.color(QPalette::Window));
  TrackBarVolume->setPalette(plain);
  // OnChange: a change of the value, by the operator or in code...
  ConnectHandler(TrackBarVolume, &QSlider::valueChanged, this, &TfrmVolume::TrackBarVolumeChange);
  // ...and every movement by the operator that leaves the value as it was (a key or a click
  // at the end of the range). actionTriggered comes before the value is taken over, with
  // sliderPosition already at the new place; when that equals the value no valueChanged follows.
  connect(TrackBarVolume, &QSlider::actionTriggered, this, [this] {
    if (TrackBarVolume->sliderPosition() == TrackBarVolume->value()) Dispatch([this] { TrackBarVolumeChange(); });
  });
  // The end of a drag notifies once more.
  ConnectHandler(TrackBarVolume, &QSlider::sliderReleased, this, &TfrmVolume::TrackBarVolumeChange);
  Dispatch([this] { FormCreate(); });
}

void TfrmVolume::FormCreate() {
  setWindowTitle(QStringLiteral("Volume"));
  ApplyOuterWidth();
}

// The outer width is 83, frame included. The window manager adds the frame only once the window
// is shown, and moves the client area into it, so the width is applied again then.
void TfrmVolume::ApplyOuterWidth() {
  constexpr int kOuterWidth = 83;
  const int client = kOuterWidth - (frameGeometry().width() - geometry().width());
  if (width() != client || minimumWidth() != client || maximumWidth() != client) setFixedSize(client, height());
}

void TfrmVolume::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  ApplyOuterWidth();
}

void TfrmVolume::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ApplyOuterWidth();
  // A spontaneous show comes from the window system (de-iconifying); only show() changes the
  // window from hidden to shown.
  if (!event->spontaneous()) Dispatch([this] { FormShow(); });
}

void TfrmVolume::FormShow() {
  uint32_t left = 0;
  uint32_t right = 0;
  if (!GetWaveVolume(left, right)) return;
  const int level = VolumeToLevel(left);
  TrackBarVolume->setValue(100 - level);
}

void TfrmVolume::TrackBarVolumeChange() {
  ProgressBarVolume->setValue(100 - TrackBarVolume->value());
  const int level = ProgressBarVolume->value();
  const uint32_t value = LevelToVolume(level);
  SetWaveVolume(value | (value << 16));
}

bool TfrmVolume::GetWaveVolume(uint32_t& left, uint32_t& right) {
  WAVEOUTCAPSA caps{};
  if (waveOutGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
  if ((caps.dwSupport & WAVECAPS_VOLUME) == 0) return false;
  uint32_t v = 0;
  if (waveOutGetVolume(WAVE_MAPPER, &v) != MMSYSERR_NOERROR) return false;
  left = v & 0xFFFF;
  right = v >> 16;
  return true;
}

bool TfrmVolume::SetWaveVolume(uint32_t volume) {
  WAVEOUTCAPSA caps{};
  if (waveOutGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
  if ((caps.dwSupport & WAVECAPS_VOLUME) == 0) return false;
  return waveOutSetVolume(WAVE_MAPPER, volume) == MMSYSERR_NOERROR;
}
