// ShellExecuteA for opening a document with the default action of its type. A help file
// (*.hlp) opens in the help viewer that stands in for the platform's (platform/helpviewer.h);
// any other file goes to the desktop's default handler. The result is not examined.
#pragma once

#include <string>

void ShellExecuteA(const std::string& file);
