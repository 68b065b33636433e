// The speaker through SDL audio. Samples are made on the program's side from the machine's
// clock as time passes (at every tone change and idle wake-up) and queued to the device, which
// plays them a fixed latency behind: a note lasts exactly as long as the program held it,
// on the host clock and on the virtual one.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "pc/host/sdl/sdl_subsystem.h"
#include "pc/host/window.h"
#include "pc/machine.h"

namespace pc::host {
namespace {

constexpr int kRate = 44100;
constexpr Micros kLatency = 100 * kMicrosPerMs;         // above the longest idle wake-up gap
constexpr Micros kMostQueued = 20 * kMicrosPerSecond;   // beyond this, time ran ahead of playback
constexpr Micros kLongestDrain = 2 * kMicrosPerSecond;  // waiting for the last tone at the end
constexpr std::int16_t kAmplitude = 6000;

std::int64_t samples_in(Micros t) { return t * kRate / kMicrosPerSecond; }

// While SDL starts its audio and opens a device, standard error goes nowhere: the sound
// libraries beneath it (ALSA, JACK, ...) print their own lines there on every failed attempt,
// a screenful on a machine without a sound card. SDL's error text still tells what went wrong
// in one line. Whatever the back end, no library of it is named here.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved_ = null >= 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
        if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

class AudioSpeaker final : public SpeakerBackend {
public:
    explicit AudioSpeaker(Machine& machine) : machine_(machine) {}
    ~AudioSpeaker() override {
        advancing_.reset();
        if (sounding_) tone_off(machine_.now());
        if (!device_) return;
        // Let what is queued play out, so a melody at the very end is heard whole.
        Micros waited = 0;
        while (sdl().GetQueuedAudioSize(device_) > 0 && waited < kLongestDrain) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            waited += 10 * kMicrosPerMs;
        }
        sdl().CloseAudioDevice(device_);
    }

    bool open(std::string& error) {
        if (!audio_.ok()) {
            error = audio_.error();
            return false;
        }
        // Tried once here, so a missing device is told at the start; then opened while sounding.
        if (!open_device()) {
            error = sdl().GetError();
            return false;
        }
        close_device();
        advancing_ = machine_.add_idle_hook([this] { advance(machine_.now()); });
        return true;
    }

    void tone_on(double frequency_hz, Micros now) override {
        advance(now);
        if (!anchor_) start_stream(now);
        sounding_ = true;
        step_ = frequency_hz / kRate;
    }

    void tone_off(Micros now) override {
        advance(now);
        sounding_ = false;
    }

private:
    // Playback starts a latency behind the machine's time, so wake-ups that come late still
    // find samples queued.
    // The device is open only while there is sound to play: an open one wakes its thread for
    // every buffer, silent or not.
    bool open_device() {
        SDL_AudioSpec want{};
        want.freq = kRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        const QuietStderr quiet;
        device_ = sdl().OpenAudioDevice(nullptr, 0, &want, nullptr, 0);  // SDL converts to the device
        if (device_) sdl().PauseAudioDevice(device_, 0);
        return device_ != 0;
    }
    void close_device() {
        if (device_) sdl().CloseAudioDevice(device_);
        device_ = 0;
    }

    void start_stream(Micros now) {
        if (!device_ && !open_device()) return;  // the device went away: nothing is heard
        anchor_ = now;
        made_ = 0;
        queue(samples_in(kLatency), false);
    }

    // Makes the samples from the last call up to `now` with the tone as it was meanwhile.
    void advance(Micros now) {
        if (!anchor_) return;
        const Uint32 queued = sdl().GetQueuedAudioSize(device_);
        if (queued == 0 && !sounding_) {
            anchor_.reset();  // played out and quiet: the next tone starts a fresh stream
            close_device();
            return;
        }
        if (queued == 0) {
            start_stream(now);  // the device ran dry (the host was busy): catch up
            return;
        }
        const std::int64_t due = samples_in(now - *anchor_);
        if (due <= made_) return;
        const std::int64_t n = due - made_;
        made_ = due;
        if (static_cast<std::int64_t>(queued / sizeof(std::int16_t)) > samples_in(kMostQueued)) return;
        queue(n, sounding_);
    }

    void queue(std::int64_t n, bool tone) {
        buffer_.resize(static_cast<std::size_t>(n));
        for (std::int16_t& s : buffer_) {
            if (!tone) {
                s = 0;
                continue;
            }
            s = phase_ < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
            phase_ += step_;
            phase_ -= std::floor(phase_);
        }
        sdl().QueueAudio(device_, buffer_.data(), static_cast<Uint32>(buffer_.size() * sizeof(std::int16_t)));
    }

    Machine& machine_;
    SdlSubsystem audio_{SDL_INIT_AUDIO};
    SDL_AudioDeviceID device_ = 0;
    IdleHook advancing_;            // keeps the stream fed when the program is about to wait
    std::optional<Micros> anchor_;  // machine time of the stream's first sample after the latency
    std::int64_t made_ = 0;         // samples made since the anchor
    bool sounding_ = false;
    double step_ = 0;  // cycles per sample
    double phase_ = 0;
    std::vector<std::int16_t> buffer_;
};

}  // namespace

std::unique_ptr<SpeakerBackend> open_audio_speaker(Machine& machine, std::string& error) {
    std::unique_ptr<AudioSpeaker> speaker;
    {
        const QuietStderr quiet;  // SDL's audio starts with the speaker
        speaker = std::make_unique<AudioSpeaker>(machine);
    }
    if (!speaker->open(error)) return nullptr;
    return speaker;
}

}  // namespace pc::host
