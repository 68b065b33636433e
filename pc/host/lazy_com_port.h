// A COM port whose device is the program's default: the device is opened on the program's
// first access to the port's registers, and only then does the UART appear there. A default
// port the program never uses need not exist; one it uses and that cannot be opened ends the
// run with one message and status 2.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pc/io_bus.h"

namespace pc {
class Machine;
class SerialEndpoint;
class TracingEndpoint;
}  // namespace pc

namespace pc::host {

class PosixSerial;
class TraceFiles;

class LazyComPort final : public IoDevice {
public:
    // `traces` (may be null) get the line once it is open.
    LazyComPort(Machine& machine, int index, std::string device, const TraceFiles* traces, std::string program);
    ~LazyComPort() override;
    std::uint8_t read(std::uint16_t port) override;
    void write(std::uint16_t port, std::uint8_t value) override;
    bool opened() const { return serial_ != nullptr; }

private:
    void open_now();
    Machine& machine_;
    int index_;
    std::string device_;
    const TraceFiles* traces_;
    std::string program_;
    bool claimed_ = false;
    std::unique_ptr<PosixSerial> serial_;
    std::vector<std::unique_ptr<TracingEndpoint>> tracing_;
};

}  // namespace pc::host
