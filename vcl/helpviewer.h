// The help viewer that stands in for the platform's (no Linux desktop reads WinHelp files).
// A help file here is plain text: its first line is the title of the viewer's window, the lines
// after it are shown as they stand. The viewer is one plain, read-only, resizable window; Esc or
// its close box hides it, and each showing reads the file anew. A file that cannot be read
// shows an empty, untitled window: the caller does not examine the result.
#pragma once

#include <string>

void ShowHelpFile(const std::string& path);
