/*
 * Turns the argument list into settings, queued operations and an open serial port. Each argument
 * is matched against a table of switch prefixes, and the matching handler changes the
 * configuration at once, queues an operation, or leaves a value in ParsedSwitches for later. The
 * values left for later are used after the last argument, when the chosen port is known. The first
 * handler that fails ends the scan, and its code becomes the result. The order in
 * parse_command_line matters: stored configuration, /NOSCREEN, banner, switches, save, report,
 * port.
 */
#include "ostrxfr/frontend/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "ostrxfr/frontend/app.h"
#include "ostrxfr/frontend/config_file.h"
#include "ostrxfr/frontend/handheld_models.h"
#include "ostrxfr/frontend/operations.h"
#include "ostrxfr/frontend/program_identity.h"
#include "ostrxfr/frontend/result_codes.h"
#include "ostrxfr/frontend/transfer_config.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/dos_names.h"

namespace ostrxfr {
namespace {

using pc::equal_ignoring_case;
constexpr char upper(char c) { return pc::ascii_upper(c); }
std::string upper_text(std::string_view s) { return pc::ascii_upper(s); }

// One argument while its switch is applied. The views point into the caller's string, so a handler
// must copy whatever it keeps.
struct Parse {
    App& app;
    ParsedSwitches& sw;
    std::string_view arg;    // the whole argument
    std::string_view value;  // what follows the switch's text
};

ResultCode invalid_parameter(Parse& p) {
    // The view need not end in a zero byte, so its length is passed along with the pointer.
    p.app.log.emitf(1, 1, "ERROR: Invalid parameter '%.*s'.\n", static_cast<int>(p.arg.size()), p.arg.data());
    return kResultUsage;
}

// Appends an operation; queue order is the order in which they run. A full queue and an argument
// of kOperationArgumentSize or more characters are both reported as an invalid parameter, and the
// queue stays as it was.
ResultCode queue(Parse& p, OperationCode code, std::string_view argument = {}) {
    OperationQueue& q = p.app.queue;
    if (q.count >= static_cast<std::int16_t>(kMaxOperations) || argument.size() >= kOperationArgumentSize)
        return invalid_parameter(p);
    Operation& op = q.entries[static_cast<std::size_t>(q.count)];
    op.code = code;
    // Clears what an earlier use left, so that a shorter argument is followed by zeros. The size
    // check above leaves room for at least one.
    op.argument.fill('\0');
    std::copy(argument.begin(), argument.end(), op.argument.begin());
    ++q.count;
    return kResultOk;
}

// Takes effect at once: the values read from this file replace those set by switches to its left.
// /PORT= or /BAUD= must therefore come after /CFGPATH= to override the file. An IRQ or address is
// not affected, as those wait in ParsedSwitches.
ResultCode on_cfgpath(Parse& p) {
    std::string path(p.value);
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += kConfigFileName;
    // The empty value is tested separately because path is no longer empty once the file name is
    // added. The length limit covers the whole path, file name included.
    if (p.value.empty() || path.size() > kMaxDirectoryLength) {
        p.app.log.emit_message(1, 1, "ERROR: Invalid config path.\n");
        return kResultInvalidConfigPath;
    }
    // Opened only to learn whether the file can be read. It is closed again before read_config
    // opens it by path.
    const int h = p.app.dos().open(path, pc::OpenMode::Read);
    if (h < 0) {
        p.app.log.emit_message(1, 1, "ERROR: Invalid config path.\n");
        return kResultInvalidConfigPath;
    }
    p.app.dos().close(h);
    p.app.where.config_path = path;
    p.app.log.emitf(0, 1, "Found config file %s\n", upper_text(path).c_str());
    read_config(p.app.dos(), p.app.where, p.app.config);
    return kResultOk;
}

ResultCode on_port(Parse& p) {
    // The length test comes first, so p.value[0] is not touched when the value is empty.
    if (p.value.size() != 1 || p.value[0] < '1' || p.value[0] > '4') {
        p.app.log.emit_message(1, 1, "ERROR: Invalid port number.\n");
        return kResultInvalidPort;
    }
    // COM ports count from 1 and the tables from 0: /PORT=2 stores 1.
    p.app.config.port_index = static_cast<std::int16_t>(p.value[0] - '1');
    p.sw.hardware_changed = true;
    return kResultOk;
}

ResultCode on_irq(Parse& p) {
    if (p.value.size() != 1 || p.value[0] < '0' || p.value[0] > '7') {
        p.app.log.emit_message(1, 1, "ERROR: Invalid IRQ line.\n");
        return kResultInvalidIrq;
    }
    // Kept aside instead of written to the table, because the port it belongs to may be named by a
    // later switch: /IRQ=3 /PORT=2 sets the line of COM2.
    p.sw.pending_irq = static_cast<std::int16_t>(p.value[0] - '0');
    p.sw.hardware_changed = true;
    return kResultOk;
}

// Reads a hexadecimal number as scanf's %x does (blanks, an optional 0x); nothing when the
// text does not begin with one. Kept to 16 bits, as the address field is.
std::optional<std::int16_t> parse_hex(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // The prefix is skipped only when a hexadecimal digit follows it. In "0x" alone, the 0 is read
    // as the number and the x ends it.
    if (i + 2 < s.size() && s[i] == '0' && upper(s[i + 1]) == 'X' &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2])))
        i += 2;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i, ++digits) {
        const char c = upper(s[i]);
        // The mask keeps the last four digits: 123F8 becomes 23F8. Text after the digits is
        // ignored, so 3F8h gives 3F8.
        value = ((value << 4) | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10)) & 0xFFFFu;
    }
    // The digit count tells a written 0 from text without a number, since value is 0 in both
    // cases.
    if (digits == 0) return std::nullopt;
    // Addresses from 8000 up become negative here but keep their bits; users of the field cast
    // back to unsigned.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

ResultCode on_addr(Parse& p) {
    if (auto v = parse_hex(p.value)) p.sw.pending_base = *v;
    p.sw.hardware_changed = true;
    return kResultOk;
}

ResultCode on_baud(Parse& p) {
    for (std::size_t i = 0; i < kSpeedTexts.size(); ++i) {
        // The whole value must match, not just its beginning. What is stored is the position in
        // kSpeedTexts, so reordering that table would change the meaning of saved configuration
        // files.
        if (equal_ignoring_case(p.value, kSpeedTexts[i])) {
            p.app.config.speed_index = static_cast<std::int16_t>(i);
            p.sw.hardware_changed = true;
            return kResultOk;
        }
    }
    p.app.log.emit_message(1, 1, "ERROR: Invalid baud rate.\n");
    std::string rates;
    for (std::string_view t : kSpeedTexts) rates += " " + std::string(t);
    p.app.log.emitf(1, 0, "Valid rates are:%s\n", rates.c_str());
    return kResultInvalidBaud;
}

ResultCode on_download(Parse& p) {
    for (const HandheldModel& m : kHandheldModels) {
        if (equal_ignoring_case(p.value, m.name)) {
            // Only notes the model; run starts the download after the port is open. The download
            // is not a queue entry, so a second /DOWNLOAD= replaces the first.
            p.app.download_model = m.number;
            return kResultOk;
        }
    }
    p.app.log.emitf(1, 1, "ERROR: Invalid handheld type '%.*s'.\n", static_cast<int>(p.value.size()), p.value.data());
    return kResultInvalidHandheld;
}

ResultCode queue_mask(Parse& p, OperationCode code) {
    // Checked before queue so that a long mask is reported as a bad filename and not as an invalid
    // parameter. An empty mask passes and is queued as it is.
    if (p.value.size() > kMaxMaskLength) {
        p.app.log.emitf(1, 1, "ERROR: Invalid filename '%.*s'.\n", static_cast<int>(p.value.size()), p.value.data());
        return kResultInvalidFilename;
    }
    return queue(p, code, p.value);
}

// A table row: the prefix to match and the handler to call. The first match wins, so a prefix that
// begins another one would have to stand after it.
struct Switch {
    std::string_view text;
    ResultCode (*apply)(Parse&);
};

// Matched in this order; the position is the operation code of the switches that queue.
constexpr std::array<Switch, 18> kSwitches{{
    {"/CFGPATH=", on_cfgpath},
    {"/PORT=", on_port},
    {"/IRQ=", on_irq},
    {"/ADDR=", on_addr},
    {"/BAUD=", on_baud},
    {"/DOWNLOAD=", on_download},
    {"/TX=", [](Parse& p) { return queue_mask(p, OperationCode::Transmit); }},
    {"/RX=", [](Parse& p) { return queue_mask(p, OperationCode::Receive); }},
    {"/DEL=", [](Parse& p) { return queue_mask(p, OperationCode::Delete); }},
    {"/FREE", [](Parse& p) { return queue(p, OperationCode::FreeSpace); }},
    {"/CD=", [](Parse& p) { return queue(p, OperationCode::ChangeDirectory, p.value); }},
    {"/LISTDRIVES", [](Parse& p) { return queue(p, OperationCode::ListDrives); }},
    {"/DIR", [](Parse& p) { return queue(p, OperationCode::DirectoryListing); }},
    {"/SHOW",
     [](Parse& p) {
    // Only a flag, so that the report comes after all the switches have been applied.
    p.sw.show_config = true;
    return kResultOk;
     }},
    {"/NOSCREEN", [](Parse&) { return kResultOk; }},  // taken by the pre-scan
    {"/ABORT", [](Parse& p) { return queue(p, OperationCode::Leave); }},
    {"/DATE", [](Parse& p) { return queue(p, OperationCode::SetDate); }},
    {"/TIME", [](Parse& p) { return queue(p, OperationCode::SetTime); }},
}};

ResultCode apply_argument(App& app, ParsedSwitches& sw, std::string_view arg) {
    for (const Switch& s : kSwitches) {
        if (matches_switch(arg, s.text)) {
            // The match guarantees that the argument is at least as long as the switch text, so
            // substr stays in range; for /FREE alone the value is empty.
            Parse p{app, sw, arg, arg.substr(s.text.size())};
            return s.apply(p);
        }
    }
    Parse p{app, sw, arg, {}};
    return invalid_parameter(p);
}

}  // namespace

bool matches_switch(std::string_view arg, std::string_view switch_text) {
    if (arg.size() < switch_text.size()) return false;
    for (std::size_t i = 0; i < switch_text.size(); ++i) {
        const char a = upper(arg[i]);
        const char t = upper(switch_text[i]);
        // The colon is accepted only where the switch text has '=': /tx:A.TXT matches /TX=,
        // leaving A.TXT as the value.
        if (a != t && !(t == '=' && a == ':')) return false;
    }
    return true;
}

void show_usage(App& app) {
    static constexpr const char* kLines[] = {
        "Valid command line parameters are :-",
        "\n  /PORT=comport           Where 'comport'     is 1 for COM1",
        "\n                                                 2 for COM2 etc",
        "\n  /IRQ=irqline            Where 'irqline'     is 4 for COM1 & COM3",
        "\n                                                 3 for COM2 & COM4",
        "\n  /ADDR=baseaddress       Where 'baseaddress' is 3F8 for COM1",
        "\n                                                 2F8 for COM2 etc",
        "\n  /BAUD=baudrate          Where 'baudrate'    is 38400 for PX/4 and Tolven 16",
        "\n                                                 19200 for Kirra,4800 for Tolven",
        "\n  /DOWNLOAD=handheld      Download OLNK software to handheld",
        "\n                          Where 'handheld'    is one of the following;",
        "\n                                                 PX4 , Tolven16, (no space)",
        "\n                                                 Kirra, Tolven.",
        "\n  /TX=filemask            Transmit file(s)",
        "\n  /RX=filemask            Receive file(s)",
        "\n  /DEL=filemask           Delete file(s) on the handheld",
        "\n                          Where 'filemask' is a filename. Wildcards can be used",
        "\n  /FREE                   Display free disk space of handheld",
        "\n  /CD=[drive:]path        Change the handheld drive and/or path",
        "\n  /LISTDRIVES             List valid drives of handheld",
        "\n  /DIR                    Directory listing of current directory",
        "\n  /CFGPATH=[drive:]path   Where to find configuration file",
        "\n  /SHOW                   Show current configuration",
        "\n  /NOSCREEN               Do not display any screen output",
        "\n  /ABORT                  Exit handheld from OLNK",
        "\n  /DATE                   Set date on remote with PC date",
        "\n  /TIME                   Set time on remote with PC time",
        // Where the serial line and the other options of this host are told.
        "\n\nostrxfr --help lists the host options: --com1=DEV (the serial line), --list-ports, ...",
        "\n",
    };
    // Written directly to the console and not through the log, so the text does not enter the log
    // file. Each line carries its own leading line break.
    for (const char* line : kLines) app.console().write(line);
}

void show_config_report(App& app) {
    const TransferConfig& c = app.config;
    std::string report = "  PORT   IRQ    ADDR";
    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<std::size_t>(k);
        report += (k == c.port_index) ? "\n >>" : "\n   ";
        // The cast to 16 unsigned bits keeps a negative field from printing as eight digits. The
        // format pads to four: 3F8 appears as 03F8.
        report += format_text(" %d     %d     %4.4X ", k + 1, c.irq_line[i],
                              static_cast<unsigned>(static_cast<std::uint16_t>(c.base_address[i])));
        if (k == c.port_index) {
            const std::string_view speed = kSpeedTexts[static_cast<std::size_t>(c.speed_index)];
            report += format_text("<<   running at %.*s baud.", static_cast<int>(speed.size()), speed.data());
        }
    }
    report += "\n";
    if (!app.program_dir_note.empty())
        report += "Program directory: " + app.where.program_dir + " (" + app.program_dir_note + ")\n";
    app.log.emit_message(1, 0, report);
}

ResultCode parse_command_line(App& app, const std::vector<std::string>& args) {
    ParsedSwitches sw;
    app.download_model = 0;
    app.queue.count = 0;
    app.where.config_path.clear();
    // Loaded before the switches, which then change single values on top of the stored ones.
    read_config(app.dos(), app.where, app.config);

    // Scanned ahead of the rest so that /NOSCREEN silences the banner wherever it stands on the
    // line.
    for (const std::string& a : args)
        if (matches_switch(a, "/NOSCREEN")) app.log.set_screen_output(false);

    // Quiet, the screen shows only what the switches asked for: no banner and no blank line.
    if (!app.banner_on_screen && app.log.screen_output() && !app.options.quiet) {
        app.log.emitf(1, 0, "%.*s  Version %.*s", static_cast<int>(kTitle.size()), kTitle.data(),
                      static_cast<int>(kVersion.size()), kVersion.data());
        app.log.emitf(1, 0, "\n%.*s\n", static_cast<int>(kNotice.size()), kNotice.data());
    }
    if (!app.options.quiet) app.log.emit_message(1, 0, "\n");

    // A mount or a sync is something to do without a switch.
    if ((args.empty() && !app.options.mount_point && !app.options.sync) ||
        (!args.empty() && equal_ignoring_case(args[0], "/?"))) {
        show_usage(app);
        return kResultUsage;
    }

    ResultCode result = kResultOk;
    for (const std::string& a : args) {
        result = apply_argument(app, sw, a);
        if (result != kResultOk) break;
    }

    if (sw.hardware_changed) write_config(app.dos(), app.where, app.config);
    else read_config(app.dos(), app.where, app.config);

    if (sw.show_config && result == kResultOk) show_config_report(app);

    if (result == kResultOk) {
        const auto port = static_cast<std::size_t>(app.config.port_index);
        std::int16_t base = app.config.base_address[port];
        std::int16_t irq = app.config.irq_line[port];
        // In ParsedSwitches 0 means not given, and each value is replaced on its own: /PORT=2
        // /ADDR=2E8 opens COM2 at 2E8 with the IRQ line stored for COM2.
        const bool override = sw.pending_irq != 0 || sw.pending_base != 0;
        if (sw.pending_irq != 0) irq = sw.pending_irq;
        if (sw.pending_base != 0) base = sw.pending_base;
        if (app.open_port(static_cast<std::uint16_t>(base), static_cast<std::uint16_t>(irq)) == 0) {
            // The table takes the new values only after the port has opened with them, so a
            // refused IRQ or address is not saved.
            if (override) {
                app.config.base_address[port] = base;
                app.config.irq_line[port] = irq;
            }
        } else {
            app.log.emit_message(1, 1, "ERROR: Invalid IRQ or ADDR.\n");
            result = kResultInvalidIrqOrAddr;
        }
    }
    return result;
}

}  // namespace ostrxfr
