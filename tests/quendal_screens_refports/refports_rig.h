// The shared whole-run rig, under the names the reference-position, output-ports and GGA tests
// use.
#pragma once
#include "quendal/receiver/angles.h"
#include "tests/support/screen_run.h"

namespace qref_test {
using quendal_test::kKeysRanOut;
using quendal_test::row_text;
using quendal_test::shows;
using quendal_test::Wait;
using quendal_test::work_cells;
using RefPortsRun = quendal_test::ScreenRun;
}  // namespace qref_test
