#include "platform/dlportio.h"

namespace {
TSimulatedPort::Access Entry(TSimulatedPort::Access::Kind kind, uint16_t address, uint8_t value) {
  return {kind, address, value, std::chrono::steady_clock::now()};
}
}  // namespace

bool TSimulatedPort::Open(std::string& error) {
  std::lock_guard<std::mutex> guard(space_->lock);
  if (space_->failOpen) {
    error = "simulated port: open refused";
    return false;
  }
  space_->log.push_back(Entry(Access::kOpen, 0, 0));
  return true;
}

void TSimulatedPort::Close() {
  std::lock_guard<std::mutex> guard(space_->lock);
  space_->log.push_back(Entry(Access::kClose, 0, 0));
}

uint8_t TSimulatedPort::Read(uint16_t address) {
  std::lock_guard<std::mutex> guard(space_->lock);
  const uint8_t value = space_->bytes[address];
  space_->log.push_back(Entry(Access::kRead, address, value));
  return value;
}

void TSimulatedPort::Write(uint16_t address, uint8_t value) {
  std::lock_guard<std::mutex> guard(space_->lock);
  space_->bytes[address] = value;
  space_->log.push_back(Entry(Access::kWrite, address, value));
}
