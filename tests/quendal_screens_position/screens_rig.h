// The shared whole-run rig, under the names the position and differential tests use.
#pragma once
#include "tests/support/screen_run.h"

namespace qpos_test {
using quendal_test::kKeysRanOut;
using quendal_test::row_text;
using quendal_test::shows;
using quendal_test::Wait;
using quendal_test::work_cells;
using ScreensRun = quendal_test::ScreenRun;
}  // namespace qpos_test
