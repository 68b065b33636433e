// The DOS services' file access on Linux: POSIX calls, errno mapped to DOS error codes.
#pragma once
#include <string>

#include "pc/host_files.h"

namespace pc::host {

// True when `path` can be written (an output file the run will make); a file made only to find
// out is removed again. Else `err` is why.
bool can_write_file(const std::string& path, int& err);

class PosixFiles final : public HostFiles {
public:
    ~PosixFiles() override;
    HostFileInfo status(const std::string& path, bool follow_links) override;
    std::optional<std::string> real_path(const std::string& path) override;
    int list(const std::string& folder, std::vector<std::string>& names) override;
    std::string current_directory() override;
    std::optional<std::uint64_t> free_space(const std::string& folder) override;

    int open(const std::string& path, OpenMode mode) override;
    int create(const std::string& path) override;
    int create_new(const std::string& path) override;
    int read(int handle, std::span<std::uint8_t> into) override;
    int write(int handle, std::span<const std::uint8_t> from) override;
    int truncate_at_position(int handle) override;
    std::int64_t seek(int handle, std::int64_t offset, SeekFrom from) override;
    std::int64_t size(int handle) override;
    int close(int handle) override;
    int remove(const std::string& path) override;
    int rename(const std::string& from, const std::string& to) override;
    int set_modified(int handle, std::int64_t seconds) override;
    int last_error() const override { return last_error_; }

private:
    int failed(int err);     // keeps err, gives its DOS error (negative)
    std::vector<int> open_;  // descriptors still open, closed with this object
    int last_error_ = 0;
};

}  // namespace pc::host
