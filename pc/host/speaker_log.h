// Tones written to a file as they end, one a line: start time in seconds, frequency in Hz,
// duration in milliseconds ("12.345 1195.6 300"), and a fan-out that feeds several backends.
#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/speaker.h"

namespace pc::host {

class SpeakerLog final : public SpeakerBackend {
public:
    // nullptr (errno set) when the file cannot be made. `failed` (when given) is set once a
    // line cannot be written or the file cannot be closed whole.
    static std::unique_ptr<SpeakerLog> create(const std::string& path, std::shared_ptr<bool> failed = {});
    ~SpeakerLog() override;
    void tone_on(double frequency_hz, Micros now) override;
    void tone_off(Micros now) override;

private:
    SpeakerLog(std::FILE* file, std::shared_ptr<bool> failed) : file_(file), failed_(std::move(failed)) {}
    void failed() {
        if (failed_) *failed_ = true;
    }
    std::FILE* file_;
    std::shared_ptr<bool> failed_;
    struct Tone {
        double frequency_hz;
        Micros start;
    };
    std::optional<Tone> sounding_;
};

class SpeakerFanout final : public SpeakerBackend {
public:
    void add(std::unique_ptr<SpeakerBackend> backend) {
        if (backend) backends_.push_back(std::move(backend));
    }
    bool empty() const { return backends_.empty(); }
    void tone_on(double frequency_hz, Micros now) override {
        for (auto& b : backends_) b->tone_on(frequency_hz, now);
    }
    void tone_off(Micros now) override {
        for (auto& b : backends_) b->tone_off(now);
    }

private:
    std::vector<std::unique_ptr<SpeakerBackend>> backends_;
};

}  // namespace pc::host
