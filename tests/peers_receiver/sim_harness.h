// Drives the simulated receiver directly: bytes in, time on, and what it sends read back.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "peers/receiver/sim_receiver.h"

namespace simtest {

inline std::string framed(const std::string& body) {
    unsigned x = 0;
    for (std::size_t i = 1; i < body.size(); ++i) x ^= static_cast<unsigned char>(body[i]);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", x);
    return body + tail;
}

class Harness final : public pc::PeerOutput {
public:
    // The receiver starts with every output message off (its GGA output too), so each test
    // hears only what it switches on.
    explicit Harness(peers::receiver::SimConfig config = {}) : sim(quiet(std::move(config))) {
        sim.attach(*this);
        sim.on_modem_lines(false, true, 0);  // the handheld holds RTS high
    }

    static peers::receiver::SimConfig quiet(peers::receiver::SimConfig c) {
        c.gga_output = false;
        return c;
    }

    void write(std::span<const std::uint8_t> bytes) override { out.append(bytes.begin(), bytes.end()); }
    std::size_t pending() const override { return 0; }
    void set_modem_outputs(bool d, bool r) override { dtr = d, cts = r; }
    void set_format(const pc::LineFormat& f) override { format = f; }

    // A command framed with its checksum (or as it stands), then CR LF.
    void send(const std::string& body, bool checksum = true) { raw((checksum ? framed(body) : body) + "\r\n"); }
    void raw(const std::string& bytes) {
        sim.on_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), now);
    }
    void lines_in(bool dtr_in, bool rts_in) { sim.on_modem_lines(dtr_in, rts_in, now); }

    void advance(std::int64_t ms) {
        const std::int64_t end = now + ms;
        for (int guard = 0; guard < 1000000; ++guard) {
            const auto next = sim.next_wakeup();
            if (!next || *next > end) break;
            now = std::max(now, *next);
            sim.on_wakeup(now);
        }
        now = end;
    }

    // The complete lines sent so far (checksums included); taken off the output.
    std::vector<std::string> take_lines() {
        std::vector<std::string> lines;
        std::size_t start = 0, end;
        while ((end = out.find("\r\n", start)) != std::string::npos) {
            lines.push_back(out.substr(start, end - start));
            start = end + 2;
        }
        out.erase(0, start);
        return lines;
    }
    // Sends a command and returns what came back within `ms`.
    std::vector<std::string> ask(const std::string& body, std::int64_t ms = 2000) {
        take_lines();
        send(body);
        advance(ms);
        return take_lines();
    }
    // Lines with the given start (the keyword's prefix).
    static std::vector<std::string> with_prefix(const std::vector<std::string>& lines, const std::string& p) {
        std::vector<std::string> v;
        for (const auto& l : lines)
            if (l.rfind(p, 0) == 0) v.push_back(l);
        return v;
    }

    peers::receiver::SimReceiver sim;
    std::string out;
    bool dtr = false, cts = false;
    pc::LineFormat format{0, 0, 'X', 0};
    std::int64_t now = 0;
};

// The body of a sent line, its checksum checked.
inline std::string body_of(const std::string& line) {
    const std::size_t star = line.rfind('*');
    EXPECT_NE(star, std::string::npos) << line;
    if (star == std::string::npos) return line;
    const std::string body = line.substr(0, star);
    EXPECT_EQ(framed(body), line) << "checksum of " << line;
    return body;
}

}  // namespace simtest
