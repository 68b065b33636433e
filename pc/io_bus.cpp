// Port I/O routed to the device that claimed the port.
#include "pc/io_bus.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace pc {

namespace {
bool covers(std::uint16_t first, std::uint16_t count, std::uint16_t port) {
    return port >= first && static_cast<std::uint32_t>(port) < static_cast<std::uint32_t>(first) + count;
}
}  // namespace

// The device is looked up before it is called: a device may claim or release ports while it
// handles an access (one that opens its line on first use and hands over to a UART).
IoDevice* IoBus::owner(std::uint16_t port) const {
    for (const Range& r : ranges_)
        if (covers(r.first, r.count, port)) return r.device;
    return nullptr;
}

std::uint8_t IoBus::read(std::uint16_t port) {
    IoDevice* device = owner(port);
    return device ? device->read(port) : 0xFF;
}

void IoBus::write(std::uint16_t port, std::uint8_t value) {
    if (IoDevice* device = owner(port)) device->write(port, value);
}

void IoBus::claim(std::uint16_t first, std::uint16_t count, IoDevice* device) {
    std::uint32_t end = static_cast<std::uint32_t>(first) + count;
    if (count == 0 || end > 0x10000 || device == nullptr) throw std::logic_error("bad port range claim");
    for (const Range& r : ranges_) {
        std::uint32_t r_end = static_cast<std::uint32_t>(r.first) + r.count;
        if (first < r_end && r.first < end) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "port 0x%X is already claimed",
                          static_cast<unsigned>(std::max(first, r.first)));
            throw std::logic_error(msg);
        }
    }
    ranges_.push_back({first, count, device});
}

void IoBus::release(IoDevice* device) {
    std::erase_if(ranges_, [device](const Range& r) { return r.device == device; });
}

bool IoBus::claimed(std::uint16_t port) const {
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [port](const Range& r) { return covers(r.first, r.count, port); });
}

}  // namespace pc
