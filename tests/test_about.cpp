// The About window and its JPEG picture, decoded through libjpeg.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QTest>

#include <optional>
#include <string>

#include "player/about.h"
#include "player/main.h"
#include "tests/support/support.h"
#include "vcl/image.h"
#include "vcl/jpeg.h"

using namespace test;

static void InitAssets() { Q_INIT_RESOURCE(assets); }

namespace {

QByteArray Picture() {
  InitAssets();
  QFile f(QStringLiteral(":/about.jpg"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Offset of the first marker of the given kind before the scan, or -1.
int FindMarker(const QByteArray& jpeg, unsigned char kind) {
  int i = 2;
  while (i + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[i]) == 0xFF) {
    const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
    if (marker == kind) return i;
    if (marker == 0xDA) return -1;
    i += 2 + (static_cast<unsigned char>(jpeg[i + 2]) << 8 | static_cast<unsigned char>(jpeg[i + 3]));
  }
  return -1;
}

}  // namespace

TEST(AboutPicture, BaselineJfifDecodedThroughLibjpeg) {
  const QByteArray jpeg = Picture();
  ASSERT_FALSE(jpeg.isEmpty());
  EXPECT_TRUE(jpeg.startsWith(QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11)));
  const int sof = FindMarker(jpeg, 0xC0);
  ASSERT_GT(sof, 0) << "baseline frame";
  EXPECT_EQ(jpeg[sof + 4], 8) << "8-bit samples";
  EXPECT_EQ(FindMarker(jpeg, 0xC2), -1) << "not progressive";

  TJPEGImage image;
  ASSERT_TRUE(image.LoadFromMemory(jpeg.constData(), static_cast<size_t>(jpeg.size())));
  EXPECT_EQ(image.Width(), 157);
  EXPECT_EQ(image.Height(), 184);
  EXPECT_EQ(image.Components(), 3);
  EXPECT_FALSE(image.Decoded());
  const QImage& bitmap = image.Bitmap();
  EXPECT_TRUE(image.Decoded());
  ASSERT_EQ(bitmap.size(), QSize(157, 184));
  // An evening sky over green ground.
  const QColor sky = bitmap.pixelColor(3, 3);
  const QColor ground = bitmap.pixelColor(3, 180);
  EXPECT_GT(sky.blue(), sky.red());
  EXPECT_GT(ground.green(), ground.blue());
}

struct DamageCase {
  const char* name;
  std::function<QByteArray(QByteArray)> damage;
  std::optional<bool> loads;  // nullopt: either is fine
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedJpeg : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedJpeg, NeverCrashes) {
  const QByteArray bytes = GetParam().damage(Picture());
  TImage control;
  control.AutoSize = true;
  const bool loaded = control.LoadPicture(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (GetParam().loads) {
    EXPECT_EQ(loaded, *GetParam().loads);
  }
  const QPixmap shot = control.grab();  // paints: decodes once
  const QImage& bitmap = control.Picture().Bitmap();
  if (loaded) {
    EXPECT_TRUE(control.Picture().Decoded());
    if (!bitmap.isNull()) {
      EXPECT_EQ(bitmap.size(), QSize(control.Picture().Width(), control.Picture().Height()));
    }
  } else {
    EXPECT_TRUE(control.Picture().Empty());
    EXPECT_TRUE(bitmap.isNull());
  }
}

QByteArray Patched(QByteArray b, int at, QByteArray with) {
  if (at >= 0 && at + with.size() <= b.size()) b.replace(at, with.size(), with);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedJpeg,
    ::testing::Values(
        DamageCase{"Empty", [](QByteArray) { return QByteArray(); }, false},
        DamageCase{"NotAJpeg", [](QByteArray) { return QByteArray("GIF89a, or something else"); }, false},
        DamageCase{"StartMarkerOnly", [](QByteArray b) { return b.left(2); }, false},
        DamageCase{"CutInTheHeader", [](QByteArray b) { return b.left(FindMarker(b, 0xC0) + 6); }, false},
        DamageCase{"CutInTheScan", [](QByteArray b) { return b.left(b.size() * 3 / 5); }, true},
        DamageCase{"GarbageInTheScan",
                   [](QByteArray b) {
                     for (int i = b.size() / 2; i < b.size() / 2 + 200 && i < b.size(); ++i)
                       b[i] = static_cast<char>((i * 37) & 0xFF);
                     return b;
                   },
                   std::nullopt},
        DamageCase{"ZeroWidth", [](QByteArray b) { return Patched(b, FindMarker(b, 0xC0) + 7, QByteArray(2, '\0')); },
                   false},
        DamageCase{"HugeSize",
                   [](QByteArray b) { return Patched(b, FindMarker(b, 0xC0) + 5, QByteArray("\xFF\xF0\xFF\xF0", 4)); },
                   false},
        DamageCase{"BrokenHuffmanTable",
                   [](QByteArray b) { return Patched(b, FindMarker(b, 0xC4) + 5, QByteArray(16, '\xFF')); },
                   std::nullopt},
        DamageCase{"NoScan", [](QByteArray b) { return b.left(FindMarker(b, 0xC4)) + QByteArray("\xFF\xD9", 2); },
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class AboutWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.file("settings.ini"), DefaultSettings(dir.path()));
    program.emplace(dir.path());
  }
  TempFolder dir;
  std::optional<Program> program;
};

TEST_F(AboutWindow, CaptionAndLayout) {
  EXPECT_EQ(frmAbout->windowTitle(), "About Quorvel 1.5");
  EXPECT_EQ(frmAbout->size(), QSize(302, 216));
  EXPECT_EQ(frmAbout->minimumSize(), frmAbout->maximumSize());
  EXPECT_EQ(frmAbout->pos(), QPoint(413, 193));
  EXPECT_EQ(frmAbout->Bevel1->geometry(), QRect(4, 4, 161, 188));
  EXPECT_EQ(frmAbout->Bevel1->frameShape(), QFrame::Box);
  EXPECT_EQ(frmAbout->Bevel1->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(frmAbout->Image1->geometry(), QRect(6, 6, 157, 184));

  EXPECT_EQ(frmAbout->Label1->text() + frmAbout->Label2->text(), "Quorvel");
  EXPECT_EQ(frmAbout->Label3->text(), "Version 1.5");
  for (QLabel* big : {frmAbout->Label1, frmAbout->Label2}) {
    EXPECT_EQ(big->font().pixelSize(), 32);
    EXPECT_TRUE(big->font().bold());
  }
  const QRect client = frmAbout->rect();
  for (QLabel* label : {frmAbout->Label1, frmAbout->Label2, frmAbout->Label3, frmAbout->Label4, frmAbout->Label5,
                        frmAbout->Label6, frmAbout->Label7}) {
    SCOPED_TRACE(label->objectName().toStdString());
    const QRect g = label->geometry();
    EXPECT_TRUE(client.contains(g)) << "inside the window";
    EXPECT_GE(g.width(), label->fontMetrics().horizontalAdvance(label->text())) << "the text fits";
    if (label != frmAbout->Label7) {
      EXPECT_NEAR(g.center().x(), 236, 3);
      EXPECT_GE(g.left(), 165) << "right of the picture";
    } else {
      EXPECT_NEAR(g.center().x(), 151, 3);
    }
  }
}

TEST_F(AboutWindow, PictureDecodedAtFirstPaint) {
  TJPEGImage& picture = frmAbout->Image1->Picture();
  EXPECT_EQ(picture.Width(), 157);
  EXPECT_EQ(picture.Components(), 3);
  EXPECT_FALSE(picture.Decoded());
  const QImage shot = frmAbout->grab().toImage();
  EXPECT_TRUE(picture.Decoded());
  EXPECT_EQ(shot.pixelColor(6 + 3, 6 + 3), picture.Bitmap().pixelColor(3, 3));
  EXPECT_EQ(shot.pixelColor(6 + 150, 6 + 180), picture.Bitmap().pixelColor(150, 180));
}

TEST_F(AboutWindow, ShownFromTheMenuHiddenByCloseNoKeys) {
  frmMain->show();
  frmMain->About1->trigger();
  ASSERT_TRUE(frmAbout->isVisible());
  frmAbout->move(300, 250);
  frmMain->About1->trigger();
  EXPECT_EQ(frmAbout->pos(), QPoint(300, 250));
  QTest::keyClick(frmAbout, Qt::Key_Escape);
  QTest::keyClick(frmAbout, Qt::Key_Return);
  EXPECT_TRUE(frmAbout->isVisible());
  frmAbout->close();
  EXPECT_FALSE(frmAbout->isVisible());
  frmMain->About1->trigger();
  EXPECT_TRUE(frmAbout->isVisible());
  EXPECT_EQ(frmAbout->pos(), QPoint(300, 250));
  EXPECT_EQ(frmAbout->windowTitle(), "About Quorvel 1.5");
}
