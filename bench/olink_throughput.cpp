// Throughput of the file transfers on the virtual clock at 38400 baud: payload bytes per
// second of a 1 MiB transmit and receive against the simulated handheld, as a share of the
// line's 3840 bytes per second, next to the ceiling that the frames allow.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "ostrxfr/link/link_commands.h"
#include "ostrxfr/link/olink.h"
#include "pc/host/posix_files.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/peer.h"
#include "pc/run.h"
#include "peers/olnk/olnk_peer.h"

namespace fs = std::filesystem;

namespace {

constexpr double kLineBytesPerSecond = 3840.0;  // 38400 baud, 10 bits a character

// Characters that must pass one after the other on the line for a whole transfer, and the
// share of them that is payload: the best any implementation of these frames can do.
double transmit_ceiling(std::size_t size, std::size_t name_length) {
    const double request = 3 + 1 + static_cast<double>(name_length) + 1 + 1;  // "T" + name
    const double status = 1 + 5 + 1;                                          // ACK, one-byte status frame, ACK
    const std::size_t blocks = (size + 255) / 256;
    double chars = request + status;
    chars += static_cast<double>(size) + 4.0 * static_cast<double>(blocks) + static_cast<double>(blocks) * status;
    chars += 4 + status;  // the empty frame and the final status
    return static_cast<double>(size) / chars;
}

double receive_ceiling(std::size_t size, std::size_t name_length, std::size_t block) {
    const double request = 3 + 1 + static_cast<double>(name_length) + 1 + 1;  // "R" + name
    const double next = 5 + 1;                                                // the 0x00 request and its ACK
    const std::size_t blocks = (size + block - 1) / block;
    double chars = request + 1 + 5 + 1;  // ACK, status frame, ACK
    chars += static_cast<double>(blocks) * (next + 4 + 1) + static_cast<double>(size);
    chars += next + 4 + 1 + next;  // the empty frame and the closing answer
    return static_cast<double>(size) / chars;
}

void write_file(const fs::path& p, const std::vector<std::uint8_t>& data) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace

// olink_throughput [MIB]: the size of each file (default 1 MiB).
int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
    if (mib < 1 || mib > 256) {
        std::fprintf(stderr, "usage: olink_throughput [MIB]  (1 to 256)\n");
        return 2;
    }
    const std::size_t kFileSize = static_cast<std::size_t>(mib) << 20;
    std::string base = (fs::temp_directory_path() / "olink-bench-XXXXXX").string();
    if (!::mkdtemp(base.data())) return 1;
    const fs::path pc_dir = fs::path(base) / "pc", handheld = fs::path(base) / "handheld";
    fs::create_directories(pc_dir);
    fs::create_directories(handheld);
    std::mt19937_64 rng(1);
    std::vector<std::uint8_t> data(kFileSize);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    write_file(pc_dir / "UP.BIN", data);
    write_file(handheld / "DOWN.BIN", data);

    pc::Machine machine;
    machine.console().capture(true);
    machine.dos().use_files(std::make_shared<pc::host::PosixFiles>());
    machine.dos().set_native(true);
    machine.dos().change_directory(pc_dir.string());
    auto& modem = machine.adopt(std::make_unique<pc::NullModem>(machine.scheduler(), machine.clock()));
    machine.install_uart(0, &modem.a());
    peers::olnk::OlnkConfig config;
    config.root = handheld.string();
    config.baud = 38400;
    auto& peer = machine.adopt(std::make_unique<peers::olnk::OlnkPeer>(config));
    machine.adopt(std::make_unique<pc::InProcessPeer>(machine.scheduler(), machine.clock(), modem.b(), peer));
    ostrxfr::Olink link(machine);

    double tx_seconds = 0, rx_seconds = 0;
    int tx = -1, rx = -1;
    auto wall0 = std::chrono::steady_clock::now();
    pc::run(
        machine,
        [&](pc::Machine& m, const std::vector<std::string>&) {
        if (ostrxfr::olink_open(link, 0x3F8, 4) != 0 || ostrxfr::olink_set_speed(link, 5, 0) != 0) return 1;
        pc::Micros t0 = m.now();
        tx = ostrxfr::olink_send_file(link, "UP.BIN");
        pc::Micros t1 = m.now();
        rx = ostrxfr::olink_receive_file(link, "DOWN.BIN");
        pc::Micros t2 = m.now();
        tx_seconds = static_cast<double>(t1 - t0) / 1e6;
        rx_seconds = static_cast<double>(t2 - t1) / 1e6;
        ostrxfr::olink_close(link);
        return 0;
        },
        {});
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();

    const double tx_share = static_cast<double>(kFileSize) / tx_seconds / kLineBytesPerSecond;
    const double rx_share = static_cast<double>(kFileSize) / rx_seconds / kLineBytesPerSecond;
    // The line model times a character in whole microseconds (260 for 260.4), so its line is
    // that much faster than 3840 bytes/s; the ceilings are put in the same terms.
    pc::LineFormat format;
    format.baud = 38400;
    const double model_line = 1e6 / static_cast<double>(format.char_time());
    const double tx_ceiling = transmit_ceiling(kFileSize, 6) * model_line / kLineBytesPerSecond;
    const double rx_ceiling = receive_ceiling(kFileSize, 8, config.block_size) * model_line / kLineBytesPerSecond;
    std::printf(
        "%ld MiB at 38400 baud on the virtual clock (line: 3840 bytes/s; the model's character takes %lld us, "
        "%.1f bytes/s)\n",
        mib, static_cast<long long>(format.char_time()), model_line);
    std::printf("  frame ceilings as a share of the line: transmit %.4f, receive %.4f\n",
                transmit_ceiling(kFileSize, 6), receive_ceiling(kFileSize, 8, config.block_size));
    std::printf("  transmit: result %d, %.1f s, %.1f bytes/s = %.4f of the line; ceiling %.4f; %.2f %% of it\n", tx,
                tx_seconds, static_cast<double>(kFileSize) / tx_seconds, tx_share, tx_ceiling,
                100.0 * tx_share / tx_ceiling);
    std::printf("  receive:  result %d, %.1f s, %.1f bytes/s = %.4f of the line; ceiling %.4f; %.2f %% of it\n", rx,
                rx_seconds, static_cast<double>(kFileSize) / rx_seconds, rx_share, rx_ceiling,
                100.0 * rx_share / rx_ceiling);
    std::printf("  per MiB: transmit %.2f s, receive %.2f s of line time; host time for both %.3f s\n",
                tx_seconds / static_cast<double>(mib), rx_seconds / static_cast<double>(mib),
                wall / static_cast<double>(mib));
    std::error_code ec;
    fs::remove_all(base, ec);
    return (tx == 0 && rx == 0) ? 0 : 1;
}
