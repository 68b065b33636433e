// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ostrxfr_test {

// Owns one uniquely named folder: the constructor creates it, path() and prefix() hand out its
// location, and the destructor deletes the whole tree. The two free functions read and write whole
// files in binary, so line ends stay as they are.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X's in place, so it needs a writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrxfr-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the same folder a second time.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // As a directory prefix ending in '/'.
    std::string prefix() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

// The file's modification time in seconds; 0 when there is no such file.
inline std::time_t mtime(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
}

}  // namespace ostrxfr_test
