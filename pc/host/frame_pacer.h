// At most one frame per interval for a presenter: a frame asked for too soon is put off to the
// interval's end, by a machine event that wakes the idle wait and draws it then.
#pragma once
#include <functional>
#include <optional>
#include <utility>

#include "pc/machine.h"

namespace pc::host {

class FramePacer {
public:
    static constexpr Micros kThirtyPerSecond = kMicrosPerSecond / 30;

    FramePacer(Machine& machine, std::function<void()> redraw, Micros interval = kThirtyPerSecond)
        : machine_(machine), redraw_(std::move(redraw)), interval_(interval) {}
    ~FramePacer() { cancel(); }
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // True when a frame may be drawn now; otherwise the redraw is arranged for later.
    bool ready() {
        if (!last_frame_ || machine_.now() - *last_frame_ >= interval_) return true;
        if (!event_) {
            event_ = machine_.scheduler().schedule_at(*last_frame_ + interval_, [this] {
                event_.reset();
                redraw_();
            });
        }
        return false;
    }
    // A frame was drawn now.
    void drawn() { last_frame_ = machine_.now(); }
    // No frame is put off any more (the presenter is closing).
    void cancel() {
        if (event_) machine_.scheduler().cancel(*event_);
        event_.reset();
    }

private:
    Machine& machine_;
    std::function<void()> redraw_;
    Micros interval_;
    std::optional<Micros> last_frame_;
    std::optional<EventId> event_;
};

}  // namespace pc::host
