// The codes the receiver link's calls return; 0 is success.
#pragma once
#include <cstdint>

namespace quendal {

enum ResultCode : std::int16_t {
    kOk = 0,
    kReplyOutOfRange = 100,  // a reply's value or count is outside what it may be
    kUnexpectedLine = 101,   // a line that is no sentence
    kNoCts = 103,            // CTS did not come
    kNotSent = 105,          // not sent (CTS or the transmitter stayed not ready), or no reply came
    kReplyIncomplete = 106,  // a multi-sentence reply stopped short
};

}  // namespace quendal
