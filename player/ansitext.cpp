#include "player/ansitext.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QFile>
#include <QLineEdit>
#include <QStringDecoder>
#include <QVariant>

#include <optional>

namespace {

// Windows-1252 from 0x80 to 0x9F, where it differs from Latin-1. The five bytes it leaves
// unassigned keep their Latin-1 control codes.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr char kBytesProperty[] = "settingsBytes";

void Keep(QObject* widget, const std::string& bytes) {
  widget->setProperty(kBytesProperty, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The bytes kept beside a widget's text, while that text still shows them.
std::optional<std::string> Kept(const QObject* widget, const QString& text) {
  const QVariant kept = widget->property(kBytesProperty);
  if (!kept.isValid()) return std::nullopt;
  const QByteArray bytes = kept.toByteArray();
  std::string value(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (AnsiToText(value) != text) return std::nullopt;
  return value;
}

}  // namespace

QString AnsiToText(const std::string& bytes) {
  QStringDecoder utf8(QStringConverter::Utf8,
                      QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  text.clear();
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    text += QChar(c >= 0x80 && c < 0xA0 ? kWindows1252[c - 0x80] : char16_t{c});
  }
  return text;
}

void SetCaptionBytes(QAbstractButton* button, const std::string& bytes) {
  button->setText(AnsiToText(bytes));
  Keep(button, bytes);
}

std::string CaptionBytes(const QAbstractButton* button) {
  const QString text = button->text();
  if (std::optional<std::string> kept = Kept(button, text)) return *kept;
  return text.toUtf8().toStdString();
}

void SetPathBytes(QLineEdit* edit, const std::string& bytes) {
  edit->setText(AnsiToText(bytes));
  Keep(edit, bytes);
}

std::string PathBytes(const QLineEdit* edit) {
  const QString text = edit->text();
  if (std::optional<std::string> kept = Kept(edit, text)) return *kept;
  return QFile::encodeName(text).toStdString();
}
