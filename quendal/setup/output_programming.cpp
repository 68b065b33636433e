/*
 * Holds the fixed table of output commands with a flag per radio type; program_outputs sends the
 * rows in table order, so the kOuton row, which takes no arguments, goes out after the numbered
 * messages.
 */
#include "quendal/setup/output_programming.h"

#include "quendal/receiver/commands.h"

namespace quendal {

namespace {
constexpr OutputProgramRow kRows[] = {
    {cmd::kOutmesProgram3, 3, {true, true, true}},
    {cmd::kOutmesProgram4, 4, {true, true, true}},
    {cmd::kOutmesProgram5, 5, {true, true, true}},
    {cmd::kOutmesProgram6, 6, {true, true, true}},
    {cmd::kOutmesProgram7, 7, {true, true, true}},
    {cmd::kOutmesProgram8, 8, {false, true, true}},
    {cmd::kOutmesProgram9, 9, {false, true, false}},
    {cmd::kOutmesProgram10, 10, {false, true, false}},
    {cmd::kOuton, 0, {true, true, true}},
};
}  // namespace

std::span<const OutputProgramRow> output_program_table() { return kRows; }

}  // namespace quendal
