#include "player/about.h"

#include <QFile>
#include <algorithm>

#include "vcl/application.h"
#include "vcl/dialoglook.h"

TfrmAbout* frmAbout = nullptr;

namespace {

// A label sizes itself to its text, keeping the centre its place in the layout gives it. A
// text wider than the window allows around that centre is set a little tighter until it fits.
void AutoSizeCentred(QLabel* label, int windowWidth) {
  const QRect place = label->geometry();
  const int centre = place.left() + place.width() / 2;
  const int room = 2 * std::min(centre, windowWidth - centre) - 4;
  for (int spacing = 99; label->sizeHint().width() > room && spacing >= 85; --spacing) {
    QFont font = label->font();
    font.setLetterSpacing(QFont::PercentageSpacing, spacing);
    label->setFont(font);
  }
  const int width = label->sizeHint().width();
  label->setGeometry(centre - width / 2, place.top(), width, place.height());
}

}  // namespace

TfrmAbout::TfrmAbout() {
  setupUi(this);
  setFixedSize(302, 216);
  move(413, 193);
  QFont large = SansSerifFont(32);
  large.setBold(true);
  Label1->setFont(large);
  Label2->setFont(large);
  for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6, Label7}) AutoSizeCentred(label, width());

  // The picture lives in the executable's resources; a static library must register them.
  Q_INIT_RESOURCE(assets);
  QFile picture(QStringLiteral(":/about.jpg"));
  if (picture.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = picture.readAll();
    Image1->AutoSize = true;
    Image1->LoadPicture(bytes.constData(), static_cast<size_t>(bytes.size()));
  }
  Dispatch([this] { FormCreate(); });
}

void TfrmAbout::FormCreate() { setWindowTitle(QStringLiteral("About ") + Application.Title); }
