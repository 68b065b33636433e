// Sends to the receiver.
#include "quendal/core/receiver_commands.h"

#include <cstdio>

#include "quendal/core/app.h"

namespace quendal {

namespace {
constexpr int kNotSent = 105;
}

int send_command(App& app, std::string_view sentence) {
    if (app.hooks.send) return app.hooks.send(sentence);
    return kNotSent;   // no serial link in this build yet
}

int send_nav_select(App& app, int value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "$PKVR,NAVSEL,%d,1", value);
    return send_command(app, buf);
}

void close_receiver_link(App&) {}

}  // namespace quendal
