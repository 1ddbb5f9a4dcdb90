// The windows' look. The application font is the desktop's sans-serif at 11 pixels. The set-up
// dialogs' layouts are pixel-exact for a narrower dialog font than that, so they use that
// family's condensed face, and a caption that is still wider than its control widens the
// control to the right, into the free space the layout leaves there; no control moves.
#pragma once

class QFont;
class QWidget;

// The desktop's sans-serif (DejaVu Sans here) at the given pixel size.
QFont SansSerifFont(int pixelSize);

// The application font in its condensed face, for the dialog and all its controls.
void UseDialogFont(QWidget* dialog);

// Widens a label, check box or radio button to its caption, never narrowing it.
void FitCaption(QWidget* control);

// Moves a top-level window, frame included, to the centre of the primary screen.
void CentreOnScreen(QWidget* window);
