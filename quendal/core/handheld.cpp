// Handheld BIOS calls.
#include "quendal/core/handheld.h"

#include "quendal/core/context.h"

namespace quendal {

namespace {
// Makes the handheld's BIOS calls at start-up and at exit, and none at all unless on_handheld is
// 1.
constexpr int kKeyboardBios = 0x16;
constexpr int kSystemBios = 0x15;
constexpr int kSerialBios = 0x14;
constexpr int kVideoBios = 0x10;
}  // namespace

void handheld_setup(CoreContext& app) {
    if (app.on_handheld != 1) return;
    pc::HandheldBios& bios = app.machine.handheld_bios();
    bios.call(kKeyboardBios, {.ah = 0x24, .al = 0x04, .bh = 0, .bl = 0x49});  // PgUp
    bios.call(kKeyboardBios, {.ah = 0x24, .al = 0x0E, .bh = 0, .bl = 0x51});  // PgDn
    bios.call(kSystemBios, {.ah = 0x83, .al = 0x00});
    bios.call(kSerialBios, {.ah = 0x2D, .al = 0x00});
}

void handheld_exit(CoreContext& app) {
    if (app.on_handheld != 1) return;
    pc::HandheldBios& bios = app.machine.handheld_bios();
    bios.call(kKeyboardBios, {.ah = 0x25});
    // Has to come before the last call, which takes its al from the bh returned here, less one: 3
    // gives 2, and 0 wraps to 255 in the byte.
    const pc::BiosRegs out = bios.call(kVideoBios, {.ah = 0x7A});
    bios.call(kVideoBios, {.ah = 0x79});
    bios.call(kVideoBios, {.ah = 0x63, .al = static_cast<std::uint8_t>(out.bh - 1)});
}

}  // namespace quendal
