// A drive C: of its own for one end-to-end run: a fresh temporary folder holding the language
// file in `c/`, removed with everything in it afterwards.
#pragma once
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace e2e {

class ScratchDrive {
public:
    explicit ScratchDrive(const std::string& prefix) {
        std::random_device seed;
        dir_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(seed()));
        std::filesystem::create_directories(dir_ / "c");
        std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "data/drive_c/vidav.lan",
                                   dir_ / "c" / "vidav.lan");
    }
    ~ScratchDrive() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchDrive(const ScratchDrive&) = delete;
    ScratchDrive& operator=(const ScratchDrive&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

}  // namespace e2e
