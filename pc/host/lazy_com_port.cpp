#include "pc/host/lazy_com_port.h"

#include "pc/host/exit_status.h"
#include "pc/host/posix_serial.h"
#include "pc/host/trace_files.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/trace.h"

namespace pc::host {

LazyComPort::LazyComPort(Machine& machine, int index, std::string device, const TraceFiles* traces, std::string program)
    : machine_(machine), index_(index), device_(std::move(device)), traces_(traces), program_(std::move(program)) {
    machine_.io().claim(kComPorts[index_].base, 8, this);
    claimed_ = true;
}

LazyComPort::~LazyComPort() {
    if (claimed_) machine_.io().release(this);
}

void LazyComPort::open_now() {
    std::string error;
    int err = 0;
    auto serial = PosixSerial::open(machine_, device_, error, &err);
    if (!serial) {
        std::fprintf(stderr, "%s: COM%d: %s\n", program_.c_str(), index_ + 1, error.c_str());
        terminate_process(device_exit_status(err));
    }
    // The bus is not looked at again after this call returns, so the claim can go now.
    machine_.io().release(this);
    claimed_ = false;
    serial_ = std::move(serial);
    SerialEndpoint* line = serial_.get();
    if (traces_) {
        tracing_ = traces_->wrap(*serial_, machine_.clock(), "COM" + std::to_string(index_ + 1));
        if (!tracing_.empty()) line = tracing_.back().get();
    }
    machine_.install_uart(index_, line);
}

std::uint8_t LazyComPort::read(std::uint16_t port) {
    open_now();
    return machine_.io().read(port);
}

void LazyComPort::write(std::uint16_t port, std::uint8_t value) {
    open_now();
    machine_.io().write(port, value);
}

}  // namespace pc::host
