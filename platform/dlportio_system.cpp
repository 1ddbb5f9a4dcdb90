// Placeholder until the ppdev and /dev/port backends land: refuses to open.
#include "platform/dlportio.h"

namespace {
class NoPort : public TPortBackend {
 public:
  bool Open(std::string& error) override {
    error = "no parallel port backend";
    return false;
  }
  void Close() override {}
  uint8_t Read(uint16_t) override { throw EPortIOError("no port"); }
  void Write(uint16_t, uint8_t) override { throw EPortIOError("no port"); }
};
}  // namespace

std::unique_ptr<TPortBackend> CreateSystemPortBackend() { return std::make_unique<NoPort>(); }
