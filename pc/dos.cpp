// DOS services.
#include "pc/dos.h"

namespace pc {

bool dos_wildcard_match(std::string_view, std::string_view) { return false; }

MemoryBlock::MemoryBlock(std::size_t bytes, std::shared_ptr<std::size_t> in_use)
    : data_(bytes), in_use_(std::move(in_use)) {}
MemoryBlock::~MemoryBlock() { if (in_use_) *in_use_ -= data_.size(); }
MemoryBlock::MemoryBlock(MemoryBlock&& o) noexcept : data_(std::move(o.data_)), in_use_(std::move(o.in_use_)) { o.data_.clear(); }
MemoryBlock& MemoryBlock::operator=(MemoryBlock&& o) noexcept {
    if (this != &o) {
        if (in_use_) *in_use_ -= data_.size();
        data_ = std::move(o.data_);
        in_use_ = std::move(o.in_use_);
        o.data_.clear();
    }
    return *this;
}

struct Dos::Impl {
    const Clock& clock;
    explicit Impl(const Clock& c) : clock(c) {}
};

Dos::Dos(const Clock& clock) : impl_(std::make_shared<Impl>(clock)) {}
void Dos::map_drive(char, std::string) {}
void Dos::set_native(bool) {}
void Dos::set_start_time(std::int64_t) {}
void Dos::use_host_time() {}
void Dos::set_memory_limit(std::optional<std::size_t>) {}
int Dos::open(std::string_view, OpenMode) { return -kDosFileNotFound; }
int Dos::create(std::string_view) { return -kDosAccessDenied; }
int Dos::read(int, std::span<std::uint8_t>) { return -kDosBadHandle; }
int Dos::write(int, std::span<const std::uint8_t>) { return -kDosBadHandle; }
std::int64_t Dos::seek(int, std::int64_t, SeekFrom) { return -kDosBadHandle; }
std::int64_t Dos::file_size(int) { return -kDosBadHandle; }
int Dos::close(int) { return -kDosBadHandle; }
int Dos::remove(std::string_view) { return -kDosFileNotFound; }
int Dos::rename(std::string_view, std::string_view) { return -kDosFileNotFound; }
std::string Dos::host_path(std::string_view) const { return {}; }
int Dos::find_first(std::string_view, std::uint8_t, FindState&, FindData&) { return -kDosNoMoreFiles; }
int Dos::find_next(FindState&, FindData&) { return -kDosNoMoreFiles; }
int Dos::current_drive() const { return 2; }
int Dos::set_current_drive(int) { return 26; }
std::string Dos::current_directory(int) const { return {}; }
int Dos::change_directory(std::string_view) { return -kDosPathNotFound; }
std::optional<std::uint64_t> Dos::free_space(int) const { return std::nullopt; }
DosDate Dos::get_date() const { return {}; }
DosTime Dos::get_time() const { return {}; }
int Dos::set_date(int, int, int) { return 0; }
int Dos::set_time(int, int, int, int) { return 0; }
std::int64_t Dos::local_seconds() const { return 0; }
void Dos::set_local_seconds(std::int64_t) {}
std::optional<MemoryBlock> Dos::allocate(std::size_t bytes) { return MemoryBlock(bytes, nullptr); }
std::size_t Dos::memory_in_use() const { return 0; }
std::string Dos::getenv(std::string_view) const { return {}; }
void Dos::setenv(std::string_view, std::string_view) {}

}  // namespace pc
