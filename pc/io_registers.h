// Port numbers, register offsets and bits of the PC's 8259 interrupt controller and of its
// 8250/16450 UARTs: the one place the devices and the programs that drive them take them from.
#pragma once
#include <cstdint>

namespace pc {

// ---- 8259 interrupt controller ----
constexpr std::uint16_t kPicCommandPort = 0x20;  // OCW2: end of interrupt
constexpr std::uint16_t kPicMaskPort = 0x21;     // OCW1: interrupt mask (a set bit masks the IRQ)
constexpr std::uint8_t kPicEoi = 0x20;           // non-specific end of interrupt
// Commands written to the command port.
constexpr std::uint8_t kPicIcw1 = 0x10;                                      // a set bit: ICW1, re-initialisation
constexpr std::uint8_t kPicOcw3Mask = 0x18, kPicOcw3 = 0x08;                 // bits that mark an OCW3
constexpr std::uint8_t kPicOcw3ReadRegister = 0x02, kPicOcw3ReadIsr = 0x01;  // OCW3: what a read gives
constexpr std::uint8_t kPicOcw2Command = 0xE0;                               // OCW2: the command bits
constexpr std::uint8_t kPicSpecificEoi = 0x60;  // OCW2: end of interrupt of the level in bits 0-2
constexpr std::uint8_t kPicOcw2Level = 0x07;
// The mask bit of an IRQ line.
constexpr std::uint8_t pic_irq_bit(int irq) { return static_cast<std::uint8_t>(1u << irq); }

// ---- UART: register offsets from the base ----
enum UartReg : std::uint16_t {
    kRbrThrDll = 0,
    kIerDlm = 1,
    kIir = 2,
    kLcr = 3,
    kMcr = 4,
    kLsr = 5,
    kMsr = 6,
    kScr = 7
};

// Line control.
constexpr std::uint8_t kLcrDlab = 0x80;         // the first two registers are the divisor latch
constexpr std::uint8_t kLcr8N1 = 0x03;          // 8 data bits, no parity, one stop bit
constexpr std::uint8_t kLcrWordLength = 0x03;   // data bits less 5
constexpr std::uint8_t kLcrTwoStopBits = 0x04;  // 1.5 for 5 data bits
constexpr std::uint8_t kLcrParity = 0x08, kLcrEvenParity = 0x10, kLcrStickParity = 0x20;
// Interrupt enable.
constexpr std::uint8_t kIerReceived = 0x01, kIerThre = 0x02, kIerLineStatus = 0x04, kIerModemStatus = 0x08;
constexpr std::uint8_t kIerAll = 0x0F;  // the bits the register has
// Interrupt identification.
constexpr std::uint8_t kIirNone = 0x01;         // no interrupt pending
constexpr std::uint8_t kIirIdMask = 0x07;       // the pending bit and the cause
constexpr std::uint8_t kIirReceived = 0x04;     // cause: received data available
constexpr std::uint8_t kIirLineStatus = 0x06;   // cause: receiver line status
constexpr std::uint8_t kIirThre = 0x02;         // cause: transmit holding register empty
constexpr std::uint8_t kIirModemStatus = 0x00;  // cause: modem status
// Modem control.
constexpr std::uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08, kMcrLoop = 0x10;
constexpr std::uint8_t kMcrAll = 0x1F;  // the bits the register has
// Line status.
constexpr std::uint8_t kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrFraming = 0x08, kLsrErrors = 0x1E, kLsrThre = 0x20,
                       kLsrTemt = 0x40;
// Modem status: delta bits 0-3, lines 4-7.
constexpr std::uint8_t kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrTrailingRi = 0x04, kMsrDeltaDcd = 0x08,
                       kMsrDeltas = 0x0F, kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80,
                       kMsrLines = 0xF0;

}  // namespace pc
