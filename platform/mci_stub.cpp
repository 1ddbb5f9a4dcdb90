// Placeholder until the PulseAudio backend lands: every command fails at once.
#include "platform/mci.h"

struct TMci::Impl {};
TMci::TMci() : impl_(std::make_unique<Impl>()) {}
TMci::~TMci() = default;
uint32_t TMci::mciSendStringA(const std::string&, char*, unsigned, TNotifyWindow*) {
  return mci::MCIERR_HARDWARE;
}
