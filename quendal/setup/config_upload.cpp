// The configuration upload.
#include "quendal/setup/config_upload.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "quendal/core/message_numbers.h"
#include "quendal/screens/screen_context.h"
#include "quendal/ui/message_box.h"
#include "quendal/ui/progress_box.h"

namespace quendal {

namespace {

// Reads a DOS file as text: CR LF comes as LF, Ctrl-Z ends the file.
class TextReader {
public:
    // The reader only borrows the handle; upload_config opens and closes it.
    TextReader(pc::Dos& dos, int handle) : dos_(dos), handle_(handle) {}
    // The next piece: up to and including a LF, or kUploadPieceMax characters; empty at the end.
    std::string next_piece() {
        std::string piece;
        while (piece.size() < kUploadPieceMax) {
            const int c = get();
            if (c < 0) break;
            // peek may refill the buffer here, which does no harm because c is already copied out,
            // so a CR and LF split across two 512-byte reads are still joined. A CR before
            // anything else stays in the piece.
            if (c == '\r' && peek() == '\n') continue;
            piece.push_back(static_cast<char>(c));
            if (c == '\n') break;
        }
        return piece;
    }

private:
    int peek() {
        if (pos_ == len_ && !fill()) return -1;
        // Bytes are unsigned, so 0xFF comes back as 255 and cannot be taken for the -1 that marks
        // the end.
        return buf_[pos_];
    }
    int get() {
        const int c = peek();
        if (c < 0) return -1;
        ++pos_;
        if (c == 0x1A) {  // end of a text file
            ended_ = true;
            return -1;
        }
        return c;
    }
    bool fill() {
        if (ended_) return false;
        const int n = dos_.read(handle_, buf_);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
        return true;
    }

    pc::Dos& dos_;
    int handle_;
    std::array<std::uint8_t, 512> buf_{};
    std::size_t pos_ = 0, len_ = 0;
    bool ended_ = false;
};

}  // namespace

bool upload_config(ScreenContext& app) {
    pc::Dos& dos = app.machine.dos();
    const int handle = dos.open(kConfigFile, pc::OpenMode::Read);
    if (handle < 0) {
        show_notice2(app, kNoticeInformation, kConfigFile, msg(app, message::kConfigFileMissing));
        return false;
    }
    const std::int64_t size = dos.file_size(handle);
    open_progress1(app, false, kConfigFile);
    TextReader reader(dos, handle);
    std::int64_t sent = 0;
    bool complete = true;
    // A blank line does not stop the loop, because its piece still holds the LF.
    for (std::string piece = reader.next_piece(); !piece.empty(); piece = reader.next_piece()) {
        const std::size_t length = piece.size();
        if (piece.back() == '\n') piece.pop_back();
        // A piece cut at the limit gets its own CR LF: 150 characters and their LF fit in one
        // piece, while a 200-character line goes out as 151 and 49.
        piece += "\r\n";
        if (app.receiver->link().link_send(
                std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size())) != 0) {
            complete = false;
            break;
        }
        // The extra 1 stands for the CR the reader dropped: "AB" with CR LF has length 3 and
        // counts 4. Bare LF lines and cut pieces count one too many, hence the cap at 100 below.
        sent += static_cast<std::int64_t>(length) + 1;
        if (size > 0) set_progress_percent(app, static_cast<int>(std::min<std::int64_t>(sent * 100 / size, 100)));
    }
    dos.close(handle);
    close_progress(app);
    return complete;
}

}  // namespace quendal
