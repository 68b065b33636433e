// The simulated handheld's own parsers: its frame layer and command decoding fed any bytes
// in chunks (link or loader mode), serving a scratch folder it must never reach outside of;
// and the fault list of olnk-emu (--faults).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "peers/olnk/olnk_peer.h"

// Drives the simulated handheld directly, without a machine or cable, using a clock the loop
// advances by hand. The input is first parsed as a fault list. Its first byte then sets the mode
// and block size, and the rest arrives in chunks, with due wake-ups run after each. Once the input
// is used up, remaining wake-ups are played out, and the scratch folder is checked for changes
// beside the served root.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 16384) return 0;
    const std::uint8_t mode = data[0];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);

    peers::olnk::parse_fault_list(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));

    fuzz::ScratchDir scratch;
    if (!scratch.ok()) return 0;
    const std::filesystem::path root = std::filesystem::path(scratch.path()) / "root";
    std::filesystem::create_directories(root / "C" / "SURVEY");
    std::filesystem::create_directories(root / "D");
    scratch.write("root/C/README.TXT", fuzz::bytes_of("readme\r\n"));
    scratch.write("outside.txt", fuzz::bytes_of("must stay\r\n"));

    peers::olnk::OlnkConfig config;
    config.root = root.string();
    config.loader = (mode & 1) != 0;
    config.start_local_seconds = 1735725845;
    // Bits 1 to 6 of the mode byte give a size of 1 to 64, never zero; 0x20 gives 1 + 16 = 17.
    config.block_size = 1 + (mode >> 1) % 64;
    fuzz::SwallowOutput out;
    {
        peers::olnk::OlnkPeer peer(config);
        peer.attach(out);
        std::int64_t now = 0;
        std::size_t i = 0;
        while (i < rest.size()) {
            // The chunk's first byte sets its length and is also delivered as data: 0x21 asks for
            // 2 bytes. `take` cuts the last chunk to what is left.
            const std::size_t n = 1 + rest[i] % 32;
            const std::size_t take = n < rest.size() - i ? n : rest.size() - i;
            peer.on_bytes(rest.subspan(i, take), now);
            peer.on_output_drained(now);
            now += 3;
            for (int turns = 0; turns < 16; ++turns) {
                const auto wake = peer.next_wakeup();
                if (!wake || *wake > now) break;
                peer.on_wakeup(now);
                peer.on_output_drained(now);
            }
            i += take;
        }
        for (int turns = 0; turns < 64; ++turns) {
            const auto wake = peer.next_wakeup();
            if (!wake) break;
            // Jumps straight to a future wake-up; one already due still moves the clock by 1, so
            // time advances on every turn.
            now = *wake > now ? *wake : now + 1;
            peer.on_wakeup(now);
            peer.on_output_drained(now);
        }
    }
    // Nothing outside the served folder was touched.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(scratch.path(), ec))
        if (e.path().filename() != "root" && e.path().filename() != "outside.txt") std::abort();
    // "must stay" with CR and LF is 11 bytes. If the file is gone, file_size returns its error
    // value, which also differs from 11.
    if (std::filesystem::file_size(std::filesystem::path(scratch.path()) / "outside.txt", ec) != 11) std::abort();
    return 0;
}
