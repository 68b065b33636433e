/*
 * Stores the port settings as a fixed row of 16-bit values and finds the file to read or write.
 * One ordered list of the fields drives both encoding and decoding, so the two cannot disagree on
 * the layout. Reading tries the chosen or working directory first, then the program directory;
 * writing picks its target by whether the first of these files exists. Decoded values are brought
 * into range before callers use them as table indexes.
 */
#include "ostrxfr/frontend/config_file.h"

#include "ostrxfr/frontend/program_identity.h"
#include "ostrxfr/frontend/transfer_config.h"
#include "pc/dos.h"

namespace ostrxfr {
namespace {

std::string primary_path(const ConfigLocations& where) {
    // config_path is a full file name, not a directory, so nothing is appended to it.
    if (!where.config_path.empty()) return where.config_path;
    return where.working_dir + std::string(kConfigFileName);
}

std::string program_path(const ConfigLocations& where) { return where.program_dir + std::string(kConfigFileName); }

// The values of a config in file order.
std::array<std::int16_t*, 10> members(TransferConfig& c) {
    // This order is the file format: moving an entry makes existing files read wrongly. Ten values
    // of two bytes need 20 bytes, which kConfigFileSize must cover.
    return {&c.port_index,  &c.base_address[0], &c.base_address[1], &c.base_address[2], &c.base_address[3],
            &c.irq_line[0], &c.irq_line[1],     &c.irq_line[2],     &c.irq_line[3],     &c.speed_index};
}

// Values from a file index tables: keep each within its table, else take the built-in value.
void sanitize(TransferConfig& c) {
    const TransferConfig builtin;
    if (c.port_index < 0 || c.port_index > 3) c.port_index = builtin.port_index;
    if (c.speed_index < 0 || c.speed_index >= static_cast<int>(kSpeedTexts.size())) c.speed_index = builtin.speed_index;
    for (std::size_t k = 0; k < 4; ++k) {
        // A file may name IRQ 0 to 15, a wider range than the 0 to 7 that /IRQ= accepts.
        if (c.irq_line[k] < 0 || c.irq_line[k] > 15) c.irq_line[k] = builtin.irq_line[k];
        if (c.base_address[k] == 0) c.base_address[k] = builtin.base_address[k];
    }
}

bool file_exists(pc::Dos& dos, const std::string& path) {
    const int h = dos.open(path, pc::OpenMode::Read);
    if (h < 0) return false;
    dos.close(h);
    return true;
}

}  // namespace

std::array<std::uint8_t, kConfigFileSize> encode_config(const TransferConfig& config) {
    // members hands out writable pointers, so a const config has to be copied first.
    TransferConfig copy = config;
    std::array<std::uint8_t, kConfigFileSize> out{};
    std::size_t at = 0;
    for (std::int16_t* v : members(copy)) {
        const auto u = static_cast<std::uint16_t>(*v);
        // Low byte first: 03F8 is stored as F8 03.
        out[at++] = static_cast<std::uint8_t>(u & 0xFF);
        out[at++] = static_cast<std::uint8_t>(u >> 8);
    }
    return out;
}

void decode_config(std::span<const std::uint8_t> bytes, TransferConfig& config) {
    std::size_t at = 0;
    for (std::int16_t* v : members(config)) {
        // Short input leaves the remaining fields as they were. Five bytes set port_index and the
        // first base address, and the odd byte is ignored.
        if (at + 2 > bytes.size()) break;
        *v = static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
    }
    sanitize(config);
}

// Returns -1 with config untouched when neither file opens. After a read error it also returns -1,
// but the bytes that did arrive have been decoded into config.
int read_config(pc::Dos& dos, const ConfigLocations& where, TransferConfig& config) {
    int h = dos.open(primary_path(where), pc::OpenMode::Read);
    if (h < 0) h = dos.open(program_path(where), pc::OpenMode::Read);
    if (h < 0) return -1;
    std::array<std::uint8_t, kConfigFileSize> buffer{};
    std::size_t got = 0;
    bool error = false;
    // A read may deliver less than asked for, so it repeats until the buffer is full or the file
    // ends.
    while (got < buffer.size()) {
        const int n = dos.read(h, std::span(buffer).subspan(got));
        if (n < 0) {
            error = true;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    dos.close(h);
    decode_config(std::span(buffer).first(got), config);
    return error ? -1 : 0;
}

int write_config(pc::Dos& dos, const ConfigLocations& where, const TransferConfig& config) {
    const std::string primary = primary_path(where);
    int h = -1;
    // An existing file is rewritten where it was found, so that the next read sees the new values.
    // Otherwise the program directory is preferred and the working directory is the last resort.
    if (file_exists(dos, primary)) {
        h = dos.create(primary);
        if (h < 0) h = dos.create(program_path(where));
    } else {
        h = dos.create(program_path(where));
        if (h < 0) h = dos.create(where.working_dir + std::string(kConfigFileName));
    }
    if (h < 0) return -1;
    const auto image = encode_config(config);
    const int n = dos.write(h, image);
    const int closed = dos.close(h);
    // The file is closed before the result is judged, so a short write still releases the handle.
    // A failed close counts as a failed save.
    return (n != static_cast<int>(image.size()) || closed < 0) ? -1 : 0;
}

}  // namespace ostrxfr
