#include "pc/host/host_main.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "pc/host/cell_art.h"
#include "pc/host/display_choice.h"
#include "pc/host/exit_status.h"
#include "pc/host/key_script.h"
#include "pc/host/lazy_com_port.h"
#include "pc/host/poll_wait.h"
#include "pc/host/port_list.h"
#include "pc/host/posix_files.h"
#include "pc/host/posix_serial.h"
#include "pc/host/raw_keys.h"
#include "pc/host/signals.h"
#include "pc/host/snapshot.h"
#include "pc/host/speaker_log.h"
#include "pc/host/terminal.h"
#include "pc/host/terminal_bell.h"
#include "pc/host/trace_files.h"
#include "pc/host/window.h"
#include "pc/machine.h"
#include "pc/null_modem.h"
#include "pc/trace.h"

namespace pc::host {
namespace {

// SIGINT, SIGTERM and SIGHUP end the run the orderly way: at the program's next wait, as a
// DOS terminate, so every device and the terminal are put back by their owners; or, when
// the program takes the signal itself (Machine::set_host_signal_handler), by the program.
class SignalWatch {
public:
    explicit SignalWatch(Machine& machine) : machine_(machine), pipe_({SIGINT, SIGTERM, SIGHUP}) {
        if (pipe_.ok())
            machine_.add_waitable(HostWaitable{pipe_.read_fd(), POLLIN, [this](short) {
                                                   const int sig = take();
                                                   if (sig && !machine_.offer_host_signal(sig))
                                                       terminate_process(128 + sig);
                                               }});
    }
    ~SignalWatch() {
        if (pipe_.ok()) machine_.remove_waitable(pipe_.read_fd());
    }
    // The first termination signal that arrived, or 0.
    int take() {
        int found = 0;
        for (int sig : pipe_.take())
            if (!found) found = sig;
        return found;
    }

private:
    Machine& machine_;
    SignalPipe pipe_;
};

// While the terminal shows the display, messages to stderr would be drawn over and then lost
// with the screen: they are kept in a file and shown once the terminal is back.
class HeldStderr {
public:
    // The flush sends text already buffered to the real stderr before the descriptor changes. If
    // the temporary file or the duplicate cannot be had, `saved_` stays -1 and stderr is left as
    // it was.
    HeldStderr() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = file_ ? dup(STDERR_FILENO) : -1;
        // Swapping the descriptor, not the stream, also catches messages that are written straight
        // to descriptor 2.
        if (saved_ >= 0) dup2(fileno(file_), STDERR_FILENO);
    }
    ~HeldStderr() { release(); }
    void release() {
        // `saved_` doubles as the mark that stderr is held, so the destructor does nothing after
        // an explicit release.
        if (saved_ < 0) return;
        // Text still in the stream's buffer belongs in the file, so it must be flushed before the
        // descriptor is switched back.
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
        // The duplicated descriptor shares its offset with the file, which now stands after the
        // last message; without the rewind nothing would be read back.
        std::rewind(file_);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) std::fwrite(buf, 1, n, stderr);
        std::fflush(stderr);
        std::fclose(file_);
        file_ = nullptr;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// Returns the bytes unchanged, carriage returns included. An empty file gives an empty string, not
// nullopt: only a failed open or a read error counts as failure, which is why `in` is tested and
// not `s`.
std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

// A message for the user and the exit status it ends the run with.
struct Refusal {
    std::string message;
    int status;
};

// Puts a line behind each COM port that the options or the program's defaults name: the
// built-in peer, a new pty, a named device, or a default device opened on first use. Adds
// "   COM2: sim" per port to ports, for the status line and the window's title.
std::optional<Refusal> set_up_serial_lines(Machine& machine, const HostOptions& o, const ProgramInfo& info,
                                           const PeerFactory& peers, const TraceFiles& traces, std::string& ports) {
    std::string error;
    for (int i = 0; i < 4; ++i) {
        const std::string com = "COM" + std::to_string(i + 1);
        const std::string& given = o.com[static_cast<std::size_t>(i)];
        const std::string device = given.empty() ? info.default_com[static_cast<std::size_t>(i)] : given;
        if (device.empty() || device == "none") continue;
        SerialEndpoint* line = nullptr;
        std::string shown = device;
        if (device == "sim" || device.starts_with("replay:")) {
            std::unique_ptr<PeerCore> core;
            const std::string option = "--com" + std::to_string(i + 1) + "=" + device;
            try {
                core = peers ? peers(i, o) : nullptr;
            } catch (const std::exception& e) {
                // The peer cannot start: its folder or recording is missing, say.
                return Refusal{option + ": " + e.what(), kExitNoInput};
            }
            if (!core) return Refusal{option + ": " + info.name + " has no built-in peer for " + com, kExitUsage};
            NullModem& cable = machine.adopt(std::make_unique<NullModem>(machine.scheduler(), machine.clock()));
            PeerCore& peer = machine.adopt(std::move(core));
            machine.adopt(std::make_unique<InProcessPeer>(machine.scheduler(), machine.clock(), cable.b(), peer));
            line = &cable.a();
        } else if (device == "pty") {
            auto serial = PosixSerial::open_new_pty(machine, error);
            if (!serial) return Refusal{com + ": " + error, kExitOsError};
            shown = serial->path();
            std::printf("%s: %s\n", com.c_str(), shown.c_str());
            std::fflush(stdout);
            line = &machine.adopt(std::move(serial));
        } else if (!given.empty()) {
            int err = 0;
            auto serial = PosixSerial::open(machine, device, error, &err);
            if (!serial) return Refusal{com + ": " + error, device_exit_status(err)};
            line = &machine.adopt(std::move(serial));
        } else {
            // A default device: opened on the program's first access to the port, so a default
            // port that the program never uses need not exist.
            machine.adopt(std::make_unique<LazyComPort>(machine, i, device, &traces, info.name));
            ports += "   " + com + ": " + device;
            continue;
        }
        for (auto& tracer : traces.wrap(*line, machine.clock(), com)) line = &machine.adopt(std::move(tracer));
        machine.install_uart(i, line);
        ports += "   " + com + ": " + shown;
    }
    return std::nullopt;
}

// Where the display goes (a window, the terminal, or nowhere) and what reads the keys when
// no script types them. Members end in the reverse order, the terminal before the window.
struct Display {
    std::unique_ptr<Window> window;
    std::unique_ptr<Terminal> terminal;
    std::unique_ptr<RawKeys> raw_keys;
    std::string held_output;  // what the program prints while the terminal shows the display
    std::optional<HeldStderr> held_errors;

    // The keys of the window, the terminal or the raw keyboard, whichever is open.
    KeySource* keys() {
        if (window) return window.get();
        if (terminal) return terminal.get();
        return raw_keys.get();
    }
};

// Opens the display that --display names ("auto": a window when one can be shown and stdout is
// no terminal). A window that was only preferred falls back to the terminal with a message.
std::optional<Refusal> set_up_display(Machine& machine, const HostOptions& o, const ProgramInfo& info,
                                      const std::string& ports, const std::string& status_line, bool scripted,
                                      Display& d) {
    std::string error;
    // auto: the window when a display server answers, else the terminal.
    std::string display = o.display == "auto" ? "window" : o.display;
    if (display == "window") {
        WindowSettings ws;
        ws.scale = o.scale;
        ws.theme = o.theme == "mono" ? WindowTheme::Mono : WindowTheme::Lcd;
        ws.title = info.name + (ports.empty() ? "" : " \u2014 " + ports.substr(3));
        d.window = o.display == "auto" ? open_window_if_answering(machine, ws) : Window::open(machine, ws, error);
        if (!d.window && o.display == "window") return Refusal{"cannot open a window: " + error, kExitUnavailable};
        if (!d.window) display = "terminal";
    }
    if (!d.window && display == "terminal") {
        if (o.display == "terminal" && !terminal_can_show(error)) return Refusal{error, kExitUnavailable};
        d.terminal = Terminal::open(machine, true, mode_from_name(o.display_mode), error);
        if (!d.terminal && !error.empty()) return Refusal{error, kExitUnavailable};
    }
    if (d.terminal) {
        d.held_errors.emplace();
        d.terminal->set_status(status_line + "   Ctrl-C quits");
        machine.console().set_sink([&d](std::string_view text) {
            d.held_output.append(text);
            if (d.terminal) d.terminal->show_console(text);
        });
    } else if (!scripted && !d.window) {
        d.raw_keys = RawKeys::open(machine, !info.ctrl_c_is_a_key);
    }
    return std::nullopt;
}

// The speaker: the host's audio when sound is on (by default in the window), else the
// terminal's bell; and the log of tones whatever is heard.
void set_up_speaker(Machine& machine, const HostOptions& o, const ProgramInfo& info, const Display& d,
                    std::unique_ptr<SpeakerLog> speaker_log) {
    std::string error;
    auto speaker = std::make_unique<SpeakerFanout>();
    const bool sound = o.sound.value_or(d.window != nullptr);
    bool heard = false;
    if (sound) {
        std::unique_ptr<SpeakerBackend> audio = open_audio_speaker(machine, error);
        if (!audio) std::fprintf(stderr, "%s: no sound: %s\n", info.name.c_str(), error.c_str());
        heard = audio != nullptr;
        speaker->add(std::move(audio));
    }
    if (!heard && o.sound != false && (d.terminal || d.raw_keys) && isatty(STDOUT_FILENO))
        speaker->add(std::make_unique<TerminalBell>(STDOUT_FILENO));
    speaker->add(std::move(speaker_log));
    if (!speaker->empty()) machine.speaker().set_backend(std::move(speaker));
}

}  // namespace

int host_main(int argc, char** argv, const ProgramInfo& info, const ProgramMain& program, const PeerFactory& peers,
              const MachineSetup& setup) {
    auto fail = [&](const std::string& message, int status) {
        std::fprintf(stderr, "%s: %s\n", info.name.c_str(), message.c_str());
        return status;
    };

    std::string error;
    std::optional<HostOptions> parsed = parse_host_options(argc, argv, info, error);
    if (!parsed) return fail(error, kExitUsage);  // one line naming the option
    const HostOptions& o = *parsed;
    if (o.help) {
        std::fputs(host_help(info).c_str(), stdout);
        return 0;
    }
    if (!o.print_options.empty()) {
        std::fputs(host_print_options(info, o.print_options).c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("%s %s\n", info.name.c_str(), info.version.c_str());
        return 0;
    }
    if (o.list_ports) {
        std::fputs(format_port_list(list_ports(PortScanRoots{})).c_str(), stdout);
        return 0;
    }
    if (info.check_arguments) {
        if (const std::string wrong = info.check_arguments(o); !wrong.empty()) {
            fail(wrong, kExitUsage);
            std::fputs(usage_line(info).c_str(), stderr);
            return kExitUsage;
        }
    }

    // Files first: nothing is taken over before every name is known to work.
    std::optional<std::vector<ScriptCommand>> script;
    if (!o.keys_file.empty()) {
        std::optional<std::string> text = read_file(o.keys_file);
        if (!text) return fail("cannot read key script " + o.keys_file + ": " + std::strerror(errno), kExitNoInput);
        script = parse_key_script(*text, error);
        if (!script) return fail("key script " + o.keys_file + ": " + error, kExitUsage);
    }
    int err = 0;
    if (!o.screenshot.empty() && !can_write_file(o.screenshot, err))
        return fail("cannot write the screenshot " + o.screenshot + ": " + std::strerror(err), kExitIoError);
    if (!o.dump_text.empty() && !can_write_file(o.dump_text, err))
        return fail("cannot write the text dump " + o.dump_text + ": " + std::strerror(err), kExitIoError);
    std::unique_ptr<SpeakerLog> speaker_log;
    auto speaker_log_failed = std::make_shared<bool>(false);
    if (!o.speaker_log.empty()) {
        speaker_log = SpeakerLog::create(o.speaker_log, speaker_log_failed);
        if (!speaker_log)
            return fail("cannot write the speaker log " + o.speaker_log + ": " + std::strerror(errno), kExitIoError);
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::optional<TraceFiles> traces =
        TraceFiles::open(o.trace, o.trace_bytes, info.trace_form, trace_header(info.name, arguments), error);
    if (!traces) return fail(error, kExitIoError);

    Machine machine(std::make_unique<HostClock>(), std::make_unique<PollWait>());
    Dos& dos = machine.dos();
    dos.use_files(std::make_shared<PosixFiles>());
    dos.use_host_time();
    if (info.native_dos) {
        dos.set_native(true);
    } else {
        for (const auto& [letter, folder] : o.drives) {
            std::error_code ec;
            if (!std::filesystem::is_directory(folder, ec))
                return fail(std::string("drive ") + letter + ": folder " + folder + " does not exist", kExitNoInput);
            dos.map_drive(letter, std::filesystem::absolute(folder, ec).string());
        }
    }

    std::string ports;  // "   COM2: sim", for the status line and the window's title
    if (std::optional<Refusal> r = set_up_serial_lines(machine, o, info, peers, *traces, ports))
        return fail(r->message, r->status);
    const std::string status_line = info.name + " " + info.version + ports;

    if (setup) setup(machine, o);

    // Keys, display and speaker.
    Keyboard& keyboard = machine.keyboard();
    // A script types alone; without one, the window, the terminal or raw keys do.
    std::optional<KeyScript> key_script;
    KeySource* keys = nullptr;
    if (script) keys = &key_script.emplace(machine, std::move(*script));
    std::optional<Surface> waited_screen;
    keyboard.on_waiting_for_key = [&] {
        if (!keyboard.in_key_wait()) return;
        const Surface& now = machine.video().surface();
        if (!waited_screen || waited_screen->version() != now.version()) waited_screen = now;
    };

    SignalWatch signals(machine);
    Display display;
    if (std::optional<Refusal> r = set_up_display(machine, o, info, ports, status_line, script.has_value(), display))
        return fail(r->message, r->status);
    if (!script) keys = display.keys();
    if (keys) keyboard.attach(*keys);
    set_up_speaker(machine, o, info, display, std::move(speaker_log));

    int status = 0;
    try {
        status = pc::run(machine, program, o.dos_args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: internal error: %s\n", info.name.c_str(), e.what());
        status = kExitSoftware;
    }
    if (int sig = signals.take()) status = 128 + sig;

    if (keys) keyboard.detach(*keys);
    machine.speaker().set_backend(nullptr);  // the last tone ends in the log; queued sound plays out
    display.window.reset();
    display.terminal.reset();
    display.raw_keys.reset();
    if (display.held_errors) display.held_errors->release();
    if (!display.held_output.empty()) {
        std::fwrite(display.held_output.data(), 1, display.held_output.size(), stdout);
        std::fflush(stdout);
    }
    machine.console().set_sink(nullptr);
    keyboard.on_waiting_for_key = nullptr;

    if (*speaker_log_failed) {
        fail("cannot write the speaker log " + o.speaker_log, kExitIoError);
        if (status == 0) status = kExitIoError;
    }

    const Surface& shot = waited_screen ? *waited_screen : machine.video().surface();
    if (!o.dump_text.empty() && !write_text_dump(shot, machine.video().text_font(), o.dump_text, error)) {
        fail("cannot write the text dump " + o.dump_text + ": " + error, kExitIoError);
        if (status == 0) status = kExitIoError;
    }
    if (!o.screenshot.empty() && !write_png(shot, o.screenshot, error)) {
        fail("cannot write the screenshot " + o.screenshot + ": " + error, kExitIoError);
        if (status == 0) status = kExitIoError;
    }
    return status;
}

}  // namespace pc::host
