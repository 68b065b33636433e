/*
 * Opens up to two trace files and wraps a serial line in a tracer for each. open() must succeed
 * first; wrap() then lends the tracers the open streams, whose ownership stays with the TraceFiles
 * object.
 */
#include "pc/host/trace_files.h"

#include <cerrno>
#include <cstring>

namespace pc::host {

TraceFiles::File TraceFiles::open_one(const std::string& path, std::string& error) {
    if (path == "-") return File(stderr, TraceFileCloser{false});
    File f(std::fopen(path.c_str(), "w"), TraceFileCloser{true});
    if (!f) error = "cannot write the trace " + path + ": " + std::strerror(errno);
    return f;
}

std::optional<TraceFiles> TraceFiles::open(const std::string& readable, const std::string& bytes, TraceForm form,
                                           const std::string& header, std::string& error) {
    TraceFiles t;
    t.form_ = form;
    if (!readable.empty()) {
        t.readable_ = open_one(readable, error);
        if (!t.readable_) return std::nullopt;
        std::fprintf(t.readable_.get(), "%s\n", header.c_str());
        std::fflush(t.readable_.get());
    }
    if (!bytes.empty()) {
        t.bytes_ = open_one(bytes, error);
        // Returning here destroys t, which closes a readable file opened above; its header line
        // stays on disk.
        if (!t.bytes_) return std::nullopt;
    }
    return t;
}

std::vector<std::unique_ptr<TracingEndpoint>> TraceFiles::wrap(SerialEndpoint& line, const Clock& clock,
                                                               const std::string& port) const {
    std::vector<std::unique_ptr<TracingEndpoint>> chain;
    SerialEndpoint* inner = &line;
    // The byte tracer sits next to the line and the readable one wraps it. Each tracer lives on
    // the heap, so inner stays valid when the vector grows.
    if (bytes_) {
        chain.push_back(std::make_unique<TracingEndpoint>(*inner, clock, bytes_.get(), TraceForm::kBytes, port));
        inner = chain.back().get();
    }
    if (readable_) chain.push_back(std::make_unique<TracingEndpoint>(*inner, clock, readable_.get(), form_, port));
    return chain;
}

}  // namespace pc::host
