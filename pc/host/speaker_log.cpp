#include "pc/host/speaker_log.h"

#include <cmath>

namespace pc::host {

std::unique_ptr<SpeakerLog> SpeakerLog::create(const std::string& path, std::shared_ptr<bool> failed) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return nullptr;
    return std::unique_ptr<SpeakerLog>(new SpeakerLog(f, std::move(failed)));
}

SpeakerLog::~SpeakerLog() {
    if (std::fclose(file_) != 0) failed();
}

void SpeakerLog::tone_on(double frequency_hz, Micros now) {
    tone_off(now);  // a new frequency while sounding ends the tone before it
    sounding_ = Tone{frequency_hz, now};
}

void SpeakerLog::tone_off(Micros now) {
    if (!sounding_) return;
    const Tone t = *sounding_;
    sounding_.reset();
    const double ms = static_cast<double>(now - t.start) / static_cast<double>(kMicrosPerMs);
    // Flushed line by line: a field report keeps what was heard even if the run dies.
    if (std::fprintf(file_, "%.3f %.1f %.0f\n", static_cast<double>(t.start) / static_cast<double>(kMicrosPerSecond),
                     t.frequency_hz, std::round(ms)) < 0 ||
        std::fflush(file_) != 0)
        failed();
}

}  // namespace pc::host
