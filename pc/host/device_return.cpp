/*
 * Finds the by-id link that resolves to the same device as `path`. It has to run while the device
 * is present, since a path that no longer resolves comes back alone.
 */
#include "pc/host/device_return.h"

#include <filesystem>

namespace pc::host {

namespace fs = std::filesystem;

std::vector<std::string> return_names(const std::string& path, const std::string& by_id_dir) {
    std::error_code ec;
    const fs::path given = fs::absolute(path, ec).lexically_normal();
    if (given.parent_path() == "/dev/pts") return {};
    const fs::path dir = fs::absolute(by_id_dir, ec).lexically_normal();
    if (given.parent_path() == dir) return {path};
    const fs::path device = fs::canonical(path, ec);
    if (ec) return {path};
    for (const fs::directory_entry& link : fs::directory_iterator(dir, ec)) {
        // Its own error code, so that one dangling link does not end the search.
        std::error_code link_ec;
        if (!link.is_symlink(link_ec)) continue;
        if (fs::canonical(link.path(), link_ec) == device && !link_ec) return {link.path().string(), path};
    }
    return {path};
}

}  // namespace pc::host
