// The virtual PC: devices, the tick, interrupt delivery and the idle wait.
#include "pc/machine.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "pc/io_registers.h"
#include "pc/run.h"

namespace pc {

namespace {
constexpr std::uint32_t kTicksPerDay = 0x1800B0;  // where the BIOS count wraps at midnight
// Deliveries at one interrupt point before the program is let on: a device whose handler
// never clears its condition slows the program but cannot stop it.
constexpr int kMaxDeliveriesPerPoint = 64;
constexpr int kMaxHostSleepMs = 1000;
}  // namespace

Machine::Machine(std::unique_ptr<Clock> clock, std::unique_ptr<HostWait> wait)
    : clock_(clock ? std::move(clock) : std::make_unique<VirtualClock>()), host_wait_(std::move(wait)) {
    pic_ = std::make_unique<Pic>(io_);
    speaker_ = std::make_unique<Speaker>(io_, *clock_);
    // Tests read the notes back; a host run gets its backend from the host side.
    if (clock_->is_virtual()) speaker_->set_backend(std::make_unique<SpeakerRecorder>());
    keyboard_ = std::make_unique<Keyboard>(*this);
    dos_ = std::make_unique<Dos>(*clock_);
    install_default_vectors();
    schedule_tick();
}

Machine::~Machine() {
    // Cables and peers go first, and the UARTs let go of them before; what was adopted last
    // (a peer on a cable) goes before what it depends on.
    for (auto& uart : uarts_)
        if (uart) uart->plug(nullptr);
    while (!owned_.empty()) owned_.pop_back();
}

void Machine::install_default_vectors() {
    // The BIOS timer handler: count the tick, call the user tick vector, acknowledge.
    cpu_.set_vector(kVectorTimer, InterruptVector([this] {
                        if (++bios_ticks_ >= kTicksPerDay) bios_ticks_ = 0;
                        int_call(kVectorUserTick);
                        io_.write(kPicCommandPort, kPicEoi);
                    }));
    // Every other hardware interrupt: acknowledge and return.
    for (int irq = 1; irq < 8; ++irq)
        cpu_.set_vector(irq_vector(irq), InterruptVector([this] { io_.write(kPicCommandPort, kPicEoi); }));
}

void Machine::schedule_tick() {
    ++next_tick_;
    tick_event_ = scheduler_.schedule_at(tick_time(next_tick_), [this] {
        // Ticks caught up after a sleep come due together: each gets its own handler run
        // rather than one latched request for all of them.
        if (pic_->requests() & 1) deliver_interrupts();
        pic_->pulse(0);
        schedule_tick();
    });
}

void Machine::wake_by(Micros when) { wake_by_ = wake_by_ ? std::min(*wake_by_, when) : when; }

Uart& Machine::install_uart(int index, SerialEndpoint* line) {
    if (index < 0 || index > 3) throw std::out_of_range("COM port index must be 0..3");
    uarts_[index].reset();
    const ComResources& com = kComPorts[index];
    uarts_[index] = std::make_unique<Uart>(io_, *pic_, scheduler_, *clock_, com.base, com.irq, line);
    return *uarts_[index];
}

Uart* Machine::uart(int index) {
    if (index < 0 || index > 3) return nullptr;
    return uarts_[index].get();
}

std::uint8_t Machine::inb(std::uint16_t port) {
    interrupt_point();
    return io_.read(port);
}

void Machine::outb(std::uint16_t port, std::uint8_t value) {
    interrupt_point();
    io_.write(port, value);
}

void Machine::outw(std::uint16_t port, std::uint16_t value) {
    interrupt_point();
    io_.write(port, static_cast<std::uint8_t>(value & 0xFF));
    io_.write(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

void Machine::cli() { cpu_.set_interrupt_flag(false); }

void Machine::sti() {
    cpu_.set_interrupt_flag(true);
    interrupt_point();
}

void Machine::int_call(int n) {
    // A copy, so a handler may replace its own vector while it runs.
    InterruptVector handler = cpu_.vector(n);
    bool was_enabled = cpu_.interrupts_enabled();
    cpu_.set_interrupt_flag(false);
    struct Restore {
        Cpu& cpu;
        bool flag;
        ~Restore() { cpu.set_interrupt_flag(flag); }
    } restore{cpu_, was_enabled};
    handler();
}

std::int32_t Machine::elapsed_ms() {
    interrupt_point();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(clock_->now() / kMicrosPerMs));
}

void Machine::interrupt_point() {
    // Device events wait while a handler is in service, as a real handler's few microseconds
    // never see a device change under them: a byte cannot arrive between the handler's look
    // at the UART and its read, and a line that catches up gives the program a turn between
    // bytes. A handler that waits (idle()) lets them run.
    if (!in_service_) run_events();
    deliver_interrupts();
}

void Machine::run_events() { activity_ += static_cast<std::uint64_t>(scheduler_.run_due(clock_->now())); }

Uart* Machine::uart_at(std::uint16_t base) const {
    Uart* port = nullptr;
    for (auto& u : uarts_)
        if (u && u->base() == base) port = u.get();
    return port;
}

SerialEndpoint* Machine::line_at(std::uint16_t base) const {
    Uart* port = uart_at(base);
    return port ? port->line() : nullptr;
}

bool Machine::drain_transmitter(std::uint16_t base) {
    Uart* port = uart_at(base);
    if (!port) return false;
    // Two characters (holding and shift register), what a line that paces itself still has
    // to send, and a margin for a host that wakes late.
    constexpr Micros kMargin = 100 * kMicrosPerMs;
    const Micros deadline = clock_->now() + 2 * port->format().char_time() + port->line_backlog() + kMargin;
    interrupt_point();
    while (!port->transmitter_empty() && clock_->now() < deadline) idle();
    return port->transmitter_empty();
}

void Machine::discard_input(std::uint16_t base) {
    Uart* port = uart_at(base);
    if (!port) return;
    constexpr Micros kMinQuiet = 20 * kMicrosPerMs;
    constexpr Micros kMaxWait = 3 * kMicrosPerSecond;
    const Micros quiet = std::max<Micros>(kMinQuiet, 4 * port->format().char_time());
    const Micros deadline = clock_->now() + kMaxWait;
    interrupt_point();
    port->discard_input();
    while (port->last_received() && clock_->now() - *port->last_received() < quiet && clock_->now() < deadline) {
        idle();
        port->discard_input();
    }
}

void Machine::note_dropped_input(std::uint16_t base, std::uint64_t count, std::string_view what) {
    if (SerialEndpoint* line = line_at(base)) line->note_dropped(count, what);
}

std::string Machine::serial_line_name(std::uint16_t base) {
    SerialEndpoint* line = line_at(base);
    return line ? line->name() : std::string();
}

void Machine::note_on_line(std::uint16_t base, std::string_view text) {
    if (SerialEndpoint* line = line_at(base)) line->note(text);
}

void Machine::finish_serial_lines() {
    for (auto& u : uarts_)
        if (u) u->drain_to_line();
    // What the cables now carry arrives; no handler runs, as the program has ended.
    try {
        scheduler_.run_due(clock_->now());
    } catch (const ProcessExit&) {
        // The program has already ended; an event asking to end it again changes nothing.
    }
    for (auto& u : uarts_)
        if (u && u->line()) u->line()->finish();
}

void Machine::deliver_interrupts() {
    if (in_service_) return;
    for (int delivered = 0; delivered < kMaxDeliveriesPerPoint && cpu_.interrupts_enabled(); ++delivered) {
        std::optional<int> irq = pic_->deliverable();
        if (!irq) return;
        pic_->acknowledge(*irq);
        ++activity_;
        // The handler runs with interrupts off and no other handler under way; both come
        // back on its return, whichever way it leaves.
        struct InService {
            bool& flag;
            ~InService() { flag = false; }
        } in_service{in_service_};
        in_service_ = true;
        int_call(irq_vector(*irq));
    }
}

void Machine::idle() {
    const std::optional<Micros> promised = std::exchange(wake_by_, std::nullopt);
    const auto awaited = std::exchange(awaited_, {});
    std::uint64_t before = activity_;
    run_events();
    interrupt_point();
    // Something happened since the program last looked: let it look again before waiting.
    if (activity_ != before) return;

    keyboard_->on_idle();
    run_idle_hooks();

    if (!clock_->is_virtual() && host_wait_) {
        if (promised)
            for (const auto& [base, count] : awaited)
                if (SerialEndpoint* line = line_at(base)) line->expect_input(count);
        prepare_waitables(promised.has_value());
    }
    std::optional<Micros> next = scheduler_.next_time();
    if (!next || *next > clock_->now()) {
        if (clock_->is_virtual()) {
            // The tick is always scheduled, so there is always somewhere to move on to.
            Micros target = next ? *next : clock_->now() + tick_time(1);
            check_time_limit(target);
            clock_->advance_to(target);
        } else if (promised) {
            // Only what is due besides the tick, or the program's own time, wakes the host;
            // events that may wait are run late, together.
            std::optional<Micros> other = scheduler_.deadline_besides(tick_event_);
            sleep_until(other ? std::min(*other, *promised) : *promised, promised);
        } else {
            sleep_until(next);
        }
    }
    run_events();
    interrupt_point();
}

void Machine::run_idle_hooks() {
    // A hook may drop itself or another, so the next one is looked up after each call (ids
    // grow along the list); one added meanwhile waits for the next idle().
    const std::uint64_t end = next_hook_id_;
    std::uint64_t after = 0;
    for (;;) {
        const auto it = std::find_if(idle_hooks_.begin(), idle_hooks_.end(),
                                     [after](const IdleHookEntry& e) { return e.id > after; });
        if (it == idle_hooks_.end() || it->id >= end) return;
        after = it->id;
        const std::shared_ptr<std::function<void()>> hook = it->hook;
        (*hook)();
    }
}

void Machine::await_input(std::uint16_t base, std::size_t count) { awaited_.emplace_back(base, count); }

void Machine::prepare_waitables(bool promised) {
    leave_out_.clear();
    const Micros now = clock_->now();
    // By index: a waitable's own function may not add or remove waitables, but it may read
    // its descriptor (and so schedule deliveries: idle() then does not sleep).
    for (std::size_t i = 0; i < waitables_.size(); ++i) {  // NOLINT(modernize-loop-convert): by index, as said
        if (!waitables_[i].prepare) continue;
        const int fd = waitables_[i].fd;
        const Micros until = waitables_[i].prepare(promised);
        if (until > now) leave_out_.emplace_back(fd, until);
    }
}

void Machine::check_time_limit(Micros next_event) {
    if (!time_limit_ || next_event <= *time_limit_) return;
    clock_->advance_to(*time_limit_);
    std::fputs("virtual time limit reached\n", stderr);
    terminate_process(kTimeLimitStatus);
}

void Machine::sleep_until(std::optional<Micros> next_event, std::optional<Micros> promised) {
    if (!host_wait_) return;
    const Micros now = clock_->now();
    Micros wait = static_cast<Micros>(kMaxHostSleepMs) * kMicrosPerMs;
    if (next_event) wait = std::clamp<Micros>(*next_event - now, 0, wait);
    // A descriptor that gathers input is read once the time it was left out for is over, and,
    // ready or not (it may be waiting for more than has come), once the program's promised
    // time has come: what came in meanwhile is due before the program's time-out.
    std::vector<std::pair<int, Micros>> left_out;
    struct Call {
        HostWaitable waitable;
        short revents;
    };
    std::vector<Call> calls;
    std::vector<HostWaitable> waiting;
    waiting.reserve(waitables_.size());
    for (const HostWaitable& w : waitables_) {
        const auto out =
            std::find_if(leave_out_.begin(), leave_out_.end(), [&](const auto& e) { return e.first == w.fd; });
        if (out == leave_out_.end()) {
            waiting.push_back(w);
        } else {
            left_out.emplace_back(w.fd, out->second);
            calls.push_back({w, POLLIN});
            wait = std::min(wait, out->second - now);  // look again then
        }
    }
    leave_out_.clear();
    const std::vector<short> revents = host_wait_->wait(waiting, wait);
    const Micros woke = clock_->now();
    const bool time_out = promised && woke >= *promised;
    std::erase_if(calls, [&](const Call& c) {
        const auto out =
            std::find_if(left_out.begin(), left_out.end(), [&](const auto& e) { return e.first == c.waitable.fd; });
        return !time_out && out != left_out.end() && woke < out->second;
    });
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        const short got = i < revents.size() ? revents[i] : 0;
        if (got) calls.push_back({std::move(waiting[i]), got});
        else if (time_out && waiting[i].prepare) calls.push_back({std::move(waiting[i]), POLLIN});
    }
    for (Call& call : calls) {
        // A callback may have removed this waitable meanwhile.
        const int fd = call.waitable.fd;
        const bool still =
            std::any_of(waitables_.begin(), waitables_.end(), [fd](const HostWaitable& w) { return w.fd == fd; });
        if (still && call.waitable.ready) call.waitable.ready(call.revents);
    }
}

void Machine::add_waitable(HostWaitable w) {
    remove_waitable(w.fd);
    waitables_.push_back(std::move(w));
}

void Machine::remove_waitable(int fd) {
    std::erase_if(waitables_, [fd](const HostWaitable& w) { return w.fd == fd; });
    std::erase_if(leave_out_, [fd](const auto& g) { return g.first == fd; });
}

IdleHook Machine::add_idle_hook(std::function<void()> hook) {
    const std::uint64_t id = next_hook_id_++;
    idle_hooks_.push_back({id, std::make_shared<std::function<void()>>(std::move(hook))});
    return IdleHook(*this, id);
}

void Machine::remove_idle_hook(std::uint64_t id) {
    std::erase_if(idle_hooks_, [id](const IdleHookEntry& e) { return e.id == id; });
}

IdleHook& IdleHook::operator=(IdleHook&& other) noexcept {
    if (this != &other) {
        reset();
        machine_ = std::exchange(other.machine_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

void IdleHook::reset() {
    if (Machine* m = std::exchange(machine_, nullptr)) m->remove_idle_hook(id_);
}

}  // namespace pc
