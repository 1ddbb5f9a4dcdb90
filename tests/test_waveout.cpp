// The wave-output volume layer and the Volume window, against the real PulseAudio null sink,
// observed with pactl beside the program.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/waveout.h"
#include "player/main.h"
#include "tests/support/soundserver.h"
#include "tests/support/support.h"
#include "volume/volume.h"

using namespace test;

namespace {

#define REQUIRE_SOUND_SERVER() \
  QUORVEL_SKIP_UNLESS(SoundServerAnswers(), "no PulseAudio server (start scripts/services.sh)")

QRect HandleRect(QSlider* slider) {
  QStyleOptionSlider opt;
  opt.initFrom(slider);
  opt.subControls = QStyle::SC_All;
  opt.orientation = slider->orientation();
  opt.minimum = slider->minimum();
  opt.maximum = slider->maximum();
  opt.sliderPosition = slider->sliderPosition();
  opt.sliderValue = slider->value();
  opt.singleStep = slider->singleStep();
  opt.pageStep = slider->pageStep();
  opt.tickPosition = slider->tickPosition();
  opt.upsideDown = slider->orientation() == Qt::Vertical ? !slider->invertedAppearance() : slider->invertedAppearance();
  return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
}

// The tests move the shared sink's volume; other suites record from its monitor, so each
// test process gives the volume back as it found it.
class KeepSinkVolume : public ::testing::Environment {
 public:
  void SetUp() override {
    if (SoundServerAnswers()) saved_ = SinkVolume();
  }
  void TearDown() override {
    if (saved_ && saved_->left >= 0 && saved_->right >= 0) SetSinkVolume(saved_->left, saved_->right);
  }

 private:
  std::optional<RawVolume> saved_;
};

const auto* const keepSinkVolume = ::testing::AddGlobalTestEnvironment(new KeepSinkVolume);

}  // namespace

TEST(WaveOut, CapabilitiesOfTheDefaultSink) {
  REQUIRE_SOUND_SERVER();
  WAVEOUTCAPSA caps{};
  ASSERT_EQ(waveOutGetDevCapsA(WAVE_MAPPER, &caps, 52), MMSYSERR_NOERROR);
  EXPECT_TRUE(caps.dwSupport & WAVECAPS_VOLUME);
  EXPECT_EQ(caps.wChannels, 2);
  EXPECT_EQ(waveOutGetDevCapsA(5, &caps, 52), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutGetDevCapsA(WAVE_MAPPER, nullptr, 52), MMSYSERR_INVALPARAM);
}

TEST(WaveOut, SetsAndReadsEachChannel) {
  REQUIRE_SOUND_SERVER();
  ASSERT_EQ(waveOutSetVolume(WAVE_MAPPER, 1000u | (5000u << 16)), MMSYSERR_NOERROR);
  EXPECT_EQ(SinkVolume(), (RawVolume{1000, 5000}));
  ASSERT_EQ(waveOutSetVolume(WAVE_MAPPER, 65535u | (40000u << 16)), MMSYSERR_NOERROR);
  EXPECT_EQ(SinkVolume(), (RawVolume{65536, 40001}));

  uint32_t v = 0;
  SetSinkVolume(30000, 0);
  ASSERT_EQ(waveOutGetVolume(WAVE_MAPPER, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v & 0xFFFF, 30000u);
  EXPECT_EQ(v >> 16, 0u);
  SetSinkVolume(65536, 90000);  // above 100 % reads as full
  ASSERT_EQ(waveOutGetVolume(WAVE_MAPPER, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0xFFFFFFFFu);
}

TEST(WaveOut, EveryValueReadsBackAsWritten) {
  REQUIRE_SOUND_SERVER();
  for (uint32_t left = 0; left <= 65535; left += left < 32760 ? 4093 : 1) {
    if (left > 32780 && left < 65530) left = 65530;
    const uint32_t value = left | ((65535 - left) << 16);
    ASSERT_EQ(waveOutSetVolume(WAVE_MAPPER, value), MMSYSERR_NOERROR);
    uint32_t back = 0;
    ASSERT_EQ(waveOutGetVolume(WAVE_MAPPER, &back), MMSYSERR_NOERROR);
    EXPECT_EQ(back, value) << "left " << left;
  }
}

TEST(WaveOut, NoServerFailsAtOnce) {
  TScopedEnv none("PULSE_SERVER", NoSoundServerAddress());
  QElapsedTimer t;
  t.start();
  WAVEOUTCAPSA caps{};
  uint32_t v = 0;
  EXPECT_NE(waveOutGetDevCapsA(WAVE_MAPPER, &caps, 52), MMSYSERR_NOERROR);
  EXPECT_NE(waveOutGetVolume(WAVE_MAPPER, &v), MMSYSERR_NOERROR);
  EXPECT_NE(waveOutSetVolume(WAVE_MAPPER, 0), MMSYSERR_NOERROR);
  EXPECT_LT(t.elapsed(), 1000);
}

TEST(VolumeWindow, Layout) {
  TfrmVolume w;
  EXPECT_EQ(w.windowTitle(), "Volume");
  EXPECT_TRUE(w.windowFlags() & Qt::Tool);
  EXPECT_EQ(w.frameGeometry().width(), 83);  // the offscreen platform draws no frame
  EXPECT_EQ(w.height(), 165);
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_EQ(w.Panel1->geometry(), QRect(4, 4, 69, 157));
  QSlider* s = w.TrackBarVolume;
  EXPECT_EQ(s->parentWidget(), w.Panel1);
  EXPECT_EQ(s->geometry(), QRect(32, 3, 33, 150));
  EXPECT_EQ(s->orientation(), Qt::Vertical);
  EXPECT_EQ(s->minimum(), 0);
  EXPECT_EQ(s->maximum(), 100);
  EXPECT_EQ(s->value(), 100);
  EXPECT_EQ(s->singleStep(), 1);
  EXPECT_EQ(s->pageStep(), 2);
  EXPECT_EQ(s->tickPosition(), QSlider::NoTicks);
  EXPECT_FALSE(s->focusPolicy() & Qt::TabFocus);
  EXPECT_GT(HandleRect(s).top(), s->height() / 2) << "position 100 at the bottom";
  QProgressBar* b = w.ProgressBarVolume;
  EXPECT_EQ(b->parentWidget(), w.Panel1);
  EXPECT_EQ(b->geometry(), QRect(12, 12, 10, 133));
  EXPECT_EQ(b->orientation(), Qt::Vertical);
  EXPECT_FALSE(b->invertedAppearance());  // fills from the bottom
  EXPECT_FALSE(b->isTextVisible());
  EXPECT_EQ(b->minimum(), 0);
  EXPECT_EQ(b->maximum(), 100);
  EXPECT_EQ(b->value(), 0);
}

class VolumeShow : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path()));
    program.emplace(dir.path());
    frmMain->move(100, 120);
    frmMain->show();
  }
  void Choose() { frmMain->Volume1->trigger(); }

  TempFolder dir;
  std::optional<Program> program;
};

TEST_F(VolumeShow, LeftChannelDecidesAndBothAreWritten) {
  REQUIRE_SOUND_SERVER();
  SetSinkVolume(1000, 5000);
  Choose();
  ASSERT_TRUE(frmVolume->isVisible());
  EXPECT_EQ(frmVolume->TrackBarVolume->value(), 98);
  EXPECT_EQ(frmVolume->ProgressBarVolume->value(), 2);
  EXPECT_EQ(SinkVolume(), (RawVolume{1311, 1311}));

  // Hidden and shown again with the same volume: the slider already stands there.
  frmVolume->close();
  SetSinkVolume(1000, 5000);
  Choose();
  EXPECT_EQ(frmVolume->TrackBarVolume->value(), 98);
  EXPECT_EQ(frmVolume->ProgressBarVolume->value(), 2);
  EXPECT_EQ(SinkVolume(), (RawVolume{1000, 5000}));
}

TEST_F(VolumeShow, FullLeftMovesTheSliderToTheTop) {
  REQUIRE_SOUND_SERVER();
  SetSinkVolume(65536, 0);
  Choose();
  EXPECT_EQ(frmVolume->TrackBarVolume->value(), 0);
  EXPECT_EQ(frmVolume->ProgressBarVolume->value(), 100);
  EXPECT_EQ(SinkVolume(), (RawVolume{65536, 65536}));
}

TEST_F(VolumeShow, PlacedAgainstTheMainWindowAndNotReadWhileShown) {
  REQUIRE_SOUND_SERVER();
  SetSinkVolume(32769, 32769);
  Choose();
  const QRect main = frmMain->frameGeometry();
  EXPECT_EQ(frmVolume->frameGeometry().topLeft(), QPoint(main.left() + main.width(), main.top()));
  EXPECT_EQ(frmVolume->TrackBarVolume->value(), 50);

  frmVolume->move(700, 600);
  SetSinkVolume(6554, 6554);
  Choose();
  EXPECT_EQ(frmVolume->frameGeometry().topLeft(), QPoint(main.left() + main.width(), main.top()));
  EXPECT_EQ(frmVolume->TrackBarVolume->value(), 50);
  EXPECT_EQ(SinkVolume(), (RawVolume{6554, 6554}));
}

struct LevelCase {
  const char* name;
  int position;
  uint32_t value;  // written to both channels
  long raw;        // what the sink shows
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class SliderLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(SliderLevel, WritesTheRoundedValueToBothChannels) {
  REQUIRE_SOUND_SERVER();
  const LevelCase& c = GetParam();
  TfrmVolume w;
  w.TrackBarVolume->setValue(c.position == 100 ? 99 : c.position);
  w.TrackBarVolume->setValue(c.position);
  EXPECT_EQ(w.ProgressBarVolume->value(), 100 - c.position);
  EXPECT_EQ(SinkVolume(), (RawVolume{c.raw, c.raw}));
  uint32_t left = 0, right = 0;
  ASSERT_TRUE(w.GetWaveVolume(left, right));
  EXPECT_EQ(left, c.value);
  EXPECT_EQ(right, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SliderLevel,
    ::testing::Values(LevelCase{"Level0", 100, 0, 0}, LevelCase{"Level1", 99, 655, 655},
                      LevelCase{"Level10HalfUp", 90, 6554, 6554}, LevelCase{"Level30HalfDown", 70, 19660, 19660},
                      LevelCase{"Level50HalfUp", 50, 32768, 32769}, LevelCase{"Level70HalfDown", 30, 45874, 45875},
                      LevelCase{"Level90HalfUp", 10, 58982, 58983}, LevelCase{"Level100", 0, 65535, 65536}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VolumeSlider, SameValueInCodeWritesNothing) {
  REQUIRE_SOUND_SERVER();
  TfrmVolume w;
  w.TrackBarVolume->setValue(50);
  ASSERT_EQ(SinkVolume(), (RawVolume{32769, 32769}));
  SetSinkVolume(1000, 2000);
  w.TrackBarVolume->setValue(50);
  EXPECT_EQ(SinkVolume(), (RawVolume{1000, 2000})) << "the same value was written again";
  w.TrackBarVolume->setValue(150);  // clamped to 100, a change
  EXPECT_EQ(w.TrackBarVolume->value(), 100);
  EXPECT_EQ(w.ProgressBarVolume->value(), 0);
  EXPECT_EQ(SinkVolume(), (RawVolume{0, 0}));
}

TEST(VolumeSlider, EveryKeyMovementWritesEvenAtTheEnd) {
  REQUIRE_SOUND_SERVER();
  TfrmVolume w;
  w.show();
  QSlider* s = w.TrackBarVolume;
  s->setValue(0);
  SetSinkVolume(1000, 1000);
  QTest::keyClick(s, Qt::Key_Up);  // already at the top
  EXPECT_EQ(s->value(), 0);
  EXPECT_EQ(SinkVolume(), (RawVolume{65536, 65536}));
  QTest::keyClick(s, Qt::Key_Down);
  EXPECT_EQ(s->value(), 1);
  EXPECT_EQ(w.ProgressBarVolume->value(), 99);
  QTest::keyClick(s, Qt::Key_PageDown);
  EXPECT_EQ(s->value(), 3);
  EXPECT_EQ(w.ProgressBarVolume->value(), 97);
  uint32_t left = 0, right = 0;
  ASSERT_TRUE(w.GetWaveVolume(left, right));
  EXPECT_EQ(left, 63569u);
  EXPECT_EQ(right, 63569u);
}

TEST(VolumeSlider, DragFollowsAndItsEndWritesOnceMore) {
  REQUIRE_SOUND_SERVER();
  TfrmVolume w;
  w.show();
  QSlider* s = w.TrackBarVolume;
  s->setValue(50);
  const QPoint start = HandleRect(s).center();
  QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, start);
  ASSERT_TRUE(s->isSliderDown());
  QTest::mouseMove(s, start + QPoint(0, 30));
  const int moved = s->value();
  EXPECT_GT(moved, 50);
  EXPECT_EQ(w.ProgressBarVolume->value(), 100 - moved);
  uint32_t left = 0, right = 0;
  ASSERT_TRUE(w.GetWaveVolume(left, right));
  EXPECT_EQ(100 - moved, static_cast<int>((left * 100 + 32767) / 65535));
  SetSinkVolume(1000, 1000);
  QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, 30));
  EXPECT_EQ(s->value(), moved);
  ASSERT_TRUE(w.GetWaveVolume(left, right));
  EXPECT_NE(left, 1000u);
  EXPECT_EQ(left, right);
}

TEST(VolumeNoServer, SliderAndBarMoveNothingIsWrittenNoBox) {
  REQUIRE_SOUND_SERVER();
  SetSinkVolume(20000, 30000);
  BoxWatcher boxes;
  {
    TScopedEnv none("PULSE_SERVER", NoSoundServerAddress());
    TfrmVolume w;
    w.show();
    EXPECT_EQ(w.TrackBarVolume->value(), 100);
    EXPECT_EQ(w.ProgressBarVolume->value(), 0);
    w.TrackBarVolume->setValue(40);
    EXPECT_EQ(w.ProgressBarVolume->value(), 60);
    QTest::keyClick(w.TrackBarVolume, Qt::Key_Down);
    EXPECT_EQ(w.ProgressBarVolume->value(), 59);
    uint32_t left = 0, right = 0;
    EXPECT_FALSE(w.GetWaveVolume(left, right));
    EXPECT_FALSE(w.SetWaveVolume(0));
    Pump(50);
  }
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(SinkVolume(), (RawVolume{20000, 30000}));
}
