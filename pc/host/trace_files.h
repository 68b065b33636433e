// The trace files of a run: --trace=FILE (readable: sentences or frames) and
// --trace-bytes=FILE (one byte a line), opened before the run; every serial line of the run is
// then wrapped in a tracer for each file given.
#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/trace.h"

namespace pc::host {

// Closes a trace file; standard error is only flushed.
struct TraceFileCloser {
    bool owned = true;
    void operator()(std::FILE* f) const {
        if (f && owned) std::fclose(f);
        else if (f) std::fflush(f);
    }
};

class TraceFiles {
public:
    // Opens the files named ("" for none, "-" for standard error) and writes the readable
    // trace's `header` line. A file that cannot be written: nothing, and `error` says so.
    static std::optional<TraceFiles> open(const std::string& readable, const std::string& bytes, TraceForm form,
                                          const std::string& header, std::string& error);
    bool any() const { return readable_ || bytes_; }
    // The tracers for `line`, named `port` in the readable trace, innermost first: the last one
    // is the line the UART is to use. None when no file is given.
    std::vector<std::unique_ptr<TracingEndpoint>> wrap(SerialEndpoint& line, const Clock& clock,
                                                       const std::string& port) const;

private:
    using File = std::unique_ptr<std::FILE, TraceFileCloser>;
    static File open_one(const std::string& path, std::string& error);
    TraceForm form_ = TraceForm::kSentences;
    File readable_;
    File bytes_;
};

}  // namespace pc::host
