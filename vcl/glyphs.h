// The bitmap buttons' glyphs, drawn by the program: a green check mark for OK and Save, a red
// cross for Cancel, each 18 x 18 with a greyed image for the disabled state.
#pragma once

#include <QIcon>

QIcon OkGlyph();
QIcon CancelGlyph();
