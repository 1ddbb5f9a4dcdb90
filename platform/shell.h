// ShellExecuteA for opening a document: hands the file to the desktop's default handler.
// The result is not examined by the program.
#pragma once

#include <string>

void ShellExecuteA(const std::string& file);
