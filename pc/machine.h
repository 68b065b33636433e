// One virtual PC per running program: clock and tick, CPU, I/O bus, PIC, four UART slots,
// speaker, keyboard, video, DOS, console and the handheld BIOS.
//
// There are no threads. Devices raise IRQ lines; a pending, unmasked IRQ is delivered when
// the interrupt flag is set and the program makes a platform call (port I/O, clock read,
// keyboard check, DOS call, sti) or calls idle(). A handler runs with the interrupt flag
// clear, so handlers never nest.
#pragma once
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/handheld_bios.h"
#include "pc/host_wait.h"
#include "pc/io_bus.h"
#include "pc/keyboard.h"
#include "pc/pic.h"
#include "pc/scheduler.h"
#include "pc/speaker.h"
#include "pc/uart.h"
#include "pc/video.h"

namespace pc {

class Machine;

// An idle hook's registration: the hook is called until the handle is reset or destroyed.
// It must not outlive the machine (host objects the machine adopts, or that go before it).
class [[nodiscard]] IdleHook {
public:
    IdleHook() = default;
    IdleHook(Machine& machine, std::uint64_t id) : machine_(&machine), id_(id) {}
    ~IdleHook() { reset(); }
    IdleHook(IdleHook&& other) noexcept : machine_(std::exchange(other.machine_, nullptr)), id_(other.id_) {}
    IdleHook& operator=(IdleHook&& other) noexcept;
    IdleHook(const IdleHook&) = delete;
    IdleHook& operator=(const IdleHook&) = delete;
    void reset();

private:
    Machine* machine_ = nullptr;
    std::uint64_t id_ = 0;
};

class Machine {
public:
    // A machine on the virtual clock unless a clock is given. On the host clock, idle()
    // sleeps in `wait` (without one it does not sleep).
    explicit Machine(std::unique_ptr<Clock> clock = nullptr, std::unique_ptr<HostWait> wait = nullptr);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Clock& clock() { return *clock_; }
    Scheduler& scheduler() { return scheduler_; }
    Cpu& cpu() { return cpu_; }
    IoBus& io() { return io_; }
    Pic& pic() { return *pic_; }
    Speaker& speaker() { return *speaker_; }
    Keyboard& keyboard() { return *keyboard_; }
    Video& video() { return video_; }
    Dos& dos() { return *dos_; }
    Console& console() { return console_; }
    HandheldBios& handheld_bios() { return handheld_bios_; }

    // COMn (index 0..3) at its standard address, plugged into `line` (which must outlive the
    // machine or be unplugged). Without a call the address is unclaimed and reads 0xFF.
    Uart& install_uart(int index, SerialEndpoint* line);
    Uart* uart(int index);

    // Objects whose life is the machine's (cables, peers, trace writers); destroyed first.
    template <class T>
    T& adopt(std::unique_ptr<T> object) {
        T& ref = *object;
        owned_.push_back(std::shared_ptr<void>(std::move(object)));
        return ref;
    }

    // Platform calls the programs make.
    std::uint8_t inb(std::uint16_t port);
    void outb(std::uint16_t port, std::uint8_t value);
    void outw(std::uint16_t port, std::uint16_t value);  // low byte to port, high to port + 1
    void cli();
    void sti();
    InterruptVector get_vector(int n) const { return cpu_.vector(n); }
    void set_vector(int n, InterruptVector v) { cpu_.set_vector(n, std::move(v)); }
    void int_call(int n);       // software interrupt: runs vector n as a handler
    std::int32_t elapsed_ms();  // milliseconds since start (an interrupt point)
    Micros now() const { return clock_->now(); }
    std::uint32_t bios_ticks() const { return bios_ticks_; }  // 0040:006C

    // The HLT of a wait loop: delivers what is due; when nothing is, sleeps until the next
    // event or host input (host clock) or moves time on to the next event (virtual clock).
    void idle();
    // Runs due events (not while a handler is in service) and delivers pending interrupts
    // (every platform call does this).
    void interrupt_point();
    // A promise for the next idle(): the program looks again by `when` at the latest and
    // needs no timer tick before then (the timers its tick handler counts included). On the
    // host clock that idle() then sleeps past the ticks, which are caught up on waking, one
    // handler run each. Without it, idle() wakes for every tick. The virtual clock ignores it.
    void wake_by(Micros when);
    // A promise for the next idle(), made with wake_by: until that time the program needs
    // nothing but `count` more bytes at the UART at `base` (a frame whose length it knows), so
    // a host line may read its device in chunks and wake the host once they are all in.
    void await_input(std::uint16_t base, std::size_t count);
    // When the n-th tick from now (n >= 1) is due.
    Micros tick_after(std::int64_t n) const { return tick_time(next_tick_ + n - 1); }

    // Waits (as idle() does) until the UART at `base` has sent everything written to it, so
    // a new divisor does not change the speed of a character still going out. Bounded by the
    // line time of what it holds plus a margin; false if it did not empty (or no UART there).
    bool drain_transmitter(std::uint16_t base);
    // Throws away what has been received at the UART at `base` and not read yet, including
    // what its line still holds (bytes left over from an earlier session). While bytes are
    // still coming in, waits (as idle() does, a few seconds at most) until the line has been
    // quiet for a few character times, throwing them away too.
    void discard_input(std::uint16_t base);
    // A program's note on the line of the UART at `base`: it threw `count` received bytes
    // away for the reason `what` (a trace records it). Nothing without a UART there.
    void note_dropped_input(std::uint16_t base, std::uint64_t count, std::string_view what);
    // What the UART at `base` is plugged into, as the operator knows it (a device path);
    // empty when nothing is or the line has no name.
    std::string serial_line_name(std::uint16_t base);
    // The end of a run: every UART hands what it still holds to its line, the cable carries
    // it, and host lines wait (bounded) until it has left. run() calls this on every way out.
    void finish_serial_lines();
    // Writes `text` into the trace of the line at the UART at `base` (see SerialEndpoint::note);
    // nothing when the line has no trace.
    void note_on_line(std::uint16_t base, std::string_view text);

    // Host side.
    void add_waitable(HostWaitable w);
    void remove_waitable(int fd);
    // Called from idle() before it sleeps (presenters draw here), until the handle goes.
    IdleHook add_idle_hook(std::function<void()> hook);
    // A termination signal from the host (SIGINT, SIGTERM, SIGHUP), offered at the program's
    // wait. A program that ends such a run its own way sets a handler: it returns true when it
    // has taken the signal (and ends the run itself, soon), false to have the run end at once.
    // Without a handler, or when it returns false, the host ends the run as a DOS terminate
    // with 128 + the signal.
    void set_host_signal_handler(std::function<bool(int signal)> handler) { host_signal_handler_ = std::move(handler); }
    // True when the program's handler took `signal`.
    bool offer_host_signal(int signal) { return host_signal_handler_ && host_signal_handler_(signal); }
    // Tests: a run on the virtual clock that passes this time ends (exit status 4,
    // "virtual time limit reached"), so a test can never hang.
    void set_time_limit(std::optional<Micros> limit) { time_limit_ = limit; }

    // Exit status and message when the time limit passes.
    static constexpr int kTimeLimitStatus = 4;

private:
    // The UART at `base` and the line it is wired to; null where there is none.
    Uart* uart_at(std::uint16_t base) const;
    SerialEndpoint* line_at(std::uint16_t base) const;
    void deliver_interrupts();
    void run_events();
    void schedule_tick();
    void install_default_vectors();
    void check_time_limit(Micros next_event);
    void prepare_waitables(bool promised);
    void sleep_until(std::optional<Micros> next_event, std::optional<Micros> promised = std::nullopt);
    void run_idle_hooks();
    friend class IdleHook;
    void remove_idle_hook(std::uint64_t id);

    std::unique_ptr<Clock> clock_;
    std::unique_ptr<HostWait> host_wait_;
    Scheduler scheduler_;
    Cpu cpu_;
    IoBus io_;
    std::unique_ptr<Pic> pic_;
    std::unique_ptr<Speaker> speaker_;
    std::unique_ptr<Keyboard> keyboard_;
    Video video_;
    std::unique_ptr<Dos> dos_;
    Console console_;
    HandheldBios handheld_bios_;
    std::array<std::unique_ptr<Uart>, 4> uarts_;
    std::vector<std::shared_ptr<void>> owned_;
    std::vector<HostWaitable> waitables_;
    std::vector<std::pair<int, Micros>> leave_out_;               // fd, until when this sleep does not watch it
    std::vector<std::pair<std::uint16_t, std::size_t>> awaited_;  // UART base, bytes (await_input)
    struct IdleHookEntry {
        std::uint64_t id;
        std::shared_ptr<std::function<void()>> hook;
    };
    std::vector<IdleHookEntry> idle_hooks_;
    std::uint64_t next_hook_id_ = 1;
    std::function<bool(int)> host_signal_handler_;
    std::optional<Micros> time_limit_;
    std::int64_t next_tick_ = 0;
    EventId tick_event_ = 0;
    std::optional<Micros> wake_by_;
    std::uint32_t bios_ticks_ = 0;
    bool in_service_ = false;
    std::uint64_t activity_ = 0;  // events run and interrupts delivered so far
};

// cli ... sti as a scope: saves the interrupt flag, clears it, and puts it back on leaving.
// Putting it back on is an sti, so an interrupt that came up meanwhile is delivered then.
class InterruptGuard {
public:
    explicit InterruptGuard(Machine& machine)
        : machine_(machine), was_enabled_(machine.cpu().interrupts_enabled()), exceptions_(std::uncaught_exceptions()) {
        machine_.cli();
    }
    // May run an interrupt handler, which may end the program.
    ~InterruptGuard() noexcept(false) {
        if (!was_enabled_) return;
        if (std::uncaught_exceptions() > exceptions_) machine_.cpu().set_interrupt_flag(true);
        else machine_.sti();
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    Machine& machine_;
    bool was_enabled_;
    int exceptions_;
};

}  // namespace pc
