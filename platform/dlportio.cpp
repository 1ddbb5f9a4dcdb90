#include "platform/dlportio.h"

TDLPortIO::TDLPortIO(std::unique_ptr<TPortBackend> backend) : backend_(std::move(backend)) {}

TDLPortIO::~TDLPortIO() { ClosePortDriver(); }

void TDLPortIO::OpenPortDriver() {
  if (active_) return;
  std::string error;
  if (backend_ && backend_->Open(error)) {
    active_ = true;
    LastError.clear();
  } else {
    LastError = backend_ ? error : "no port backend";
  }
}

void TDLPortIO::ClosePortDriver() {
  if (!active_) return;
  backend_->Close();
  active_ = false;
}

uint8_t TDLPortIO::ReadPortByte(uint16_t address) {
  if (!active_) throw EPortIOError("The port driver is not open");
  return backend_->Read(address);
}

void TDLPortIO::WritePortByte(uint16_t address, uint8_t value) {
  if (!active_) throw EPortIOError("The port driver is not open");
  backend_->Write(address, value);
}

bool TDLPortIO::ClaimPort(uint16_t address) {
  if (!active_) throw EPortIOError("The port driver is not open");
  return backend_->Claim(address);
}

void TDLPortIO::ReleasePortsExcept(const std::vector<uint16_t>& addresses) {
  if (!active_) throw EPortIOError("The port driver is not open");
  backend_->ReleaseExcept(addresses);
}
