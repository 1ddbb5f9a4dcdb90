#include "platform/dlportio.h"

namespace {
TSimulatedPort::Access Entry(TSimulatedPort::Access::Kind kind, uint16_t address, uint8_t value) {
  return {kind, address, value, std::chrono::steady_clock::now()};
}

constexpr uint16_t kPortBases[] = {0x378, 0x278};

// The base of the simulated parallel port that holds an address; 0 for none.
uint16_t BaseOf(uint16_t address) {
  for (uint16_t base : kPortBases)
    if (address >= base && address - base <= 2) return base;
  return 0;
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
  for (uint16_t base : space_->claimed) space_->log.push_back(Entry(Access::kRelease, base, 0));
  space_->claimed.clear();
  space_->log.push_back(Entry(Access::kClose, 0, 0));
}

bool TSimulatedPort::ClaimLocked(uint16_t address) {
  const uint16_t base = BaseOf(address);
  if (base == 0) return false;
  for (uint16_t b : space_->claimed)
    if (b == base) return false;
  space_->claimed.push_back(base);
  space_->log.push_back(Entry(Access::kClaim, base, 0));
  return true;
}

bool TSimulatedPort::Claim(uint16_t address) {
  std::lock_guard<std::mutex> guard(space_->lock);
  return ClaimLocked(address);
}

void TSimulatedPort::ReleaseExcept(const std::vector<uint16_t>& addresses) {
  std::lock_guard<std::mutex> guard(space_->lock);
  std::erase_if(space_->claimed, [&](uint16_t base) {
    for (uint16_t a : addresses)
      if (BaseOf(a) == base) return false;
    space_->log.push_back(Entry(Access::kRelease, base, 0));
    return true;
  });
}

uint8_t TSimulatedPort::Read(uint16_t address) {
  std::lock_guard<std::mutex> guard(space_->lock);
  ClaimLocked(address);
  const uint8_t value = space_->bytes[address];
  space_->log.push_back(Entry(Access::kRead, address, value));
  return value;
}

void TSimulatedPort::Write(uint16_t address, uint8_t value) {
  std::lock_guard<std::mutex> guard(space_->lock);
  ClaimLocked(address);
  space_->bytes[address] = value;
  space_->log.push_back(Entry(Access::kWrite, address, value));
}
