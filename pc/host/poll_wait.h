// The machine's idle wait on Linux: ppoll() on the descriptors, to the microsecond.
#pragma once
#include "pc/host_wait.h"

namespace pc::host {

class PollWait final : public HostWait {
public:
    std::vector<short> wait(std::span<const HostWaitable> waiting, Micros timeout) override;
};

}  // namespace pc::host
