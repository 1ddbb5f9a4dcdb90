// Start-up: the application's look, and the seven windows, created and destroyed in the order
// the program needs them.
#pragma once

#include <memory>
#include <string>

class TMci;
class TPortBackend;

// What the windows are handed at start-up: the program folder and the platform services.
struct TServices {
  std::string exeFolder;                      // with a trailing "/"
  std::unique_ptr<TPortBackend> portBackend;  // goes to the main window's DLPortIO
  TMci* mci = nullptr;                        // must outlive the windows
};

// The program's icon and the application-wide font: the desktop sans-serif at 11 pixels.
void InitApplicationLook();

// Sets the application title, registers the help viewer for ShellExecuteA, then creates
// frmMain, frmAbout, frmConfig, frmVolume, frmAutoCQ, frmPTT and frmExtControl, each hidden.
void CreateWindows(TServices services);
void DestroyWindows();
