// The tracking sentences of the moving sky, and channels set by hand for tests.
#include <cstdio>
#include <string>

#include "peers/receiver/sim_receiver.h"
#include "peers/receiver/sim_text.h"

namespace peers::receiver {

bool SimReceiver::sky_reports(int channel) const {
    if (channel < 1 || channel > Constellation::kMaxChannels) return false;
    // The range test above must come first, because channel - 1 indexes the array.
    return config_.moving_constellation || channel_by_hand_[static_cast<std::size_t>(channel - 1)].has_value();
}

std::string SimReceiver::sky_channel_sentence(int channel) const {
    // Indexes without a check of its own; channel_sentence calls this only after sky_reports has
    // accepted the channel.
    const auto& by_hand = channel_by_hand_[static_cast<std::size_t>(channel - 1)];
    SimChannel r;
    if (by_hand) {
        r = *by_hand;
    } else {
        // The sky must be brought up to the current second and deselections before it is read,
        // which changes sky_ even in a const method.
        sky_.advance_to(now_ms_ / 1000, settings_.svdsel);
        r = sky_.report(channel);
    }
    return text::format("$PKVR,CHN,%d,%d,%.1f,%.1f,%d,%d,%d", channel, r.satellite, r.elevation, r.azimuth, r.rising,
                        r.state, r.level);
}

int SimReceiver::sky_in_use() const {
    // Counts the sky's own satellites; channels set by hand do not alter the result.
    sky_.advance_to(now_ms_ / 1000, settings_.svdsel);
    return sky_.in_use();
}

void SimReceiver::set_channel(int channel, std::optional<SimChannel> report) {
    if (channel < 1 || channel > Constellation::kMaxChannels) return;
    channel_by_hand_[static_cast<std::size_t>(channel - 1)] = report;
}

}  // namespace peers::receiver
