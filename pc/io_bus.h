// Port I/O: inb/outb routed to the device that claimed the port. Unclaimed ports read 0xFF.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

class IoDevice {
public:
    virtual ~IoDevice() = default;
    virtual std::uint8_t read(std::uint16_t port) = 0;
    virtual void write(std::uint16_t port, std::uint8_t value) = 0;
};

class IoBus {
public:
    std::uint8_t read(std::uint16_t port);
    void write(std::uint16_t port, std::uint8_t value);
    // Claims [first, first + count). A port already claimed is a programming error (throws
    // std::logic_error).
    void claim(std::uint16_t first, std::uint16_t count, IoDevice* device);
    void release(IoDevice* device);
    bool claimed(std::uint16_t port) const;

private:
    IoDevice* owner(std::uint16_t port) const;
    struct Range {
        std::uint16_t first;
        std::uint16_t count;
        IoDevice* device;
    };
    std::vector<Range> ranges_;
};

// Holds a device's claim for as long as it lives: device models keep one of these.
class PortClaim {
public:
    PortClaim(IoBus& bus, std::uint16_t first, std::uint16_t count, IoDevice* device) : bus_(&bus), device_(device) {
        bus.claim(first, count, device);
    }
    ~PortClaim() {
        if (bus_) bus_->release(device_);
    }
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

private:
    IoBus* bus_;
    IoDevice* device_;
};

}  // namespace pc
