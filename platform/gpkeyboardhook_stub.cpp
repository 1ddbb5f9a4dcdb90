// Placeholder until the RECORD backend lands: activation always fails.
#include "platform/gpkeyboardhook.h"

struct TGpKeyboardHook::Impl {};
TGpKeyboardHook::TGpKeyboardHook(QObject* parent) : QObject(parent) {}
TGpKeyboardHook::~TGpKeyboardHook() { DeactivateHook(); }
void TGpKeyboardHook::ActivateHook(std::string& errorText) {
  if (active_) return;
  errorText = "keyboard hook not available";
}
void TGpKeyboardHook::DeactivateHook() { active_ = false; }
int VirtualKeyFromKeysym(unsigned long) { return 0; }
