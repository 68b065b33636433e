// A two-line yes/no question in a box titled "?": Enter answers 0, Del answers 1; every other
// key is ignored.
#pragma once

namespace quendal {

struct App;

int ask_question(App& app, const char* line1, const char* line2);

}  // namespace quendal
