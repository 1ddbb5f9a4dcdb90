// Fuzzes the MCI command parser: any text either parses to a command naming a device, or
// gives an error code; nothing else.
#include <cctype>
#include <cstdint>
#include <string>

#include "platform/mci.h"
#include "platform/mci_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const mci::TParsed parsed = mci::ParseCommand(text);
  if (parsed.error != 0) return 0;
  if (parsed.command.alias.empty()) __builtin_trap();
  for (char c : parsed.command.alias)
    if (std::isupper(static_cast<unsigned char>(c))) __builtin_trap();  // aliases come lower-cased
  if (parsed.command.notify && parsed.command.verb != mci::TVerb::Play) __builtin_trap();
  return 0;
}
