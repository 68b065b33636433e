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
    if (!app.receiver) return kNotSent;
    return app.receiver->send_sentence(sentence);
}

int send_nav_select(App& app, int value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "$PKVR,NAVSEL,%d,1", value);
    return send_command(app, buf);
}

void open_receiver_link(App& app) {
    app.receiver = std::make_unique<Receiver>(app.machine, app.com_port_index);
    app.receiver->on_handheld = app.on_handheld;
    app.receiver->set_hooks(&app.receiver_hooks);
    app.link_vector_before = app.machine.get_vector(app.receiver->link().resources().vector);
}

void close_receiver_link(App& app) {
    if (!app.receiver) return;
    // Only a link that took its interrupt vector is removed.
    if (!(app.machine.get_vector(app.receiver->link().resources().vector) == app.link_vector_before))
        app.receiver->link().link_remove();
}

App::~App() {
    close_receiver_link(*this);
    if (tick_handler_installed) machine.set_vector(pc::kVectorTimer, saved_timer_vector);
}

}  // namespace quendal
