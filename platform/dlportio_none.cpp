// The backend where the machine offers no parallel port: Open fails and says why.
#include "platform/dlportio_backends.h"

namespace {
class NoPort : public TPortBackend {
 public:
  bool Open(std::string& error) override {
    error =
        "no parallel port: /proc/sys/dev/parport lists none (load the parport_pc and ppdev "
        "modules) and /dev/port cannot be opened for reading and writing";
    return false;
  }
  void Close() override {}
  uint8_t Read(uint16_t) override { throw EPortIOError("no parallel port"); }
  void Write(uint16_t, uint8_t) override { throw EPortIOError("no parallel port"); }
};
}  // namespace

std::unique_ptr<TPortBackend> CreateNoPortBackend() { return std::make_unique<NoPort>(); }
