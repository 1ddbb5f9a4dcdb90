// The set-up dialogs' look. Their layouts are pixel-exact for a narrower dialog font than the
// desktop's sans-serif at 11 pixels, so they use that family's condensed face, and a caption
// that is still wider than its control widens the control to the right, into the free space
// the layout leaves there; no control moves.
#pragma once

class QWidget;

// The application font in its condensed face, for the dialog and all its controls.
void UseDialogFont(QWidget* dialog);

// Widens a label, check box or radio button to its caption, never narrowing it.
void FitCaption(QWidget* control);
