// The output messages start-up programs, by radio type.
#pragma once
#include <cstdint>
#include <span>

namespace quendal {

struct OutputProgramRow {
    const char* format;  // filled with the message number and -1 (no arguments: as it is)
    int message;         // 0 for a row without arguments
    bool for_type[3];    // sent for radio types 0, 1, 2
};

std::span<const OutputProgramRow> output_program_table();

}  // namespace quendal
