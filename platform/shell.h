// ShellExecuteA for opening a document with the default action of its type. A help file
// (*.hlp) goes to the help viewer registered with SetHelpViewer, which stands in for the
// platform's (the program registers its own at start-up; with none registered nothing opens);
// any other file goes to the desktop's default handler (xdg-open). The result is not examined.
#pragma once

#include <functional>
#include <string>

void ShellExecuteA(const std::string& file);

// The viewer that help files open in; an empty function unregisters it.
void SetHelpViewer(std::function<void(const std::string& path)> viewer);
