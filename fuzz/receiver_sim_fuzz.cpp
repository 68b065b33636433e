// The simulated receiver's own parser: whatever bytes the handheld side sends it (commands,
// scripts, noise), in chunks, with its clock running between them.
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "peers/receiver/sim_receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    fuzz::SwallowOutput out;
    peers::receiver::SimReceiver sim;
    sim.attach(out);
    std::int64_t now = 0;
    sim.on_modem_lines(true, true, now);
    // Chunks of 1 to 64 bytes; between chunks the clock moves on and due wake-ups run.
    std::size_t i = 0;
    while (i < size) {
        const std::size_t n = 1 + data[i] % 64;
        const std::size_t take = n < size - i ? n : size - i;
        sim.on_bytes(std::span(data + i, take), now);
        sim.on_output_drained(now);
        now += 10;
        for (int turns = 0; turns < 16; ++turns) {
            const auto wake = sim.next_wakeup();
            if (!wake || *wake > now) break;
            sim.on_wakeup(now);
            sim.on_output_drained(now);
        }
        i += take;
    }
    // A few seconds more: replies and periodic output.
    for (int turns = 0; turns < 200; ++turns) {
        const auto wake = sim.next_wakeup();
        if (!wake || *wake > now + 5000) break;
        now = *wake > now ? *wake : now + 1;
        sim.on_wakeup(now);
        sim.on_output_drained(now);
    }
    return 0;
}
