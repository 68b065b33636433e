// Sends to the receiver.
#include "quendal/core/receiver_commands.h"

#include "quendal/core/context.h"
#include "quendal/receiver/commands.h"

namespace quendal {

// Sends one-shot sentences to the run's override if there is one, otherwise over the receiver
// link, and makes and closes that link. With neither in place the result is kNotSent.
int send_command(CoreContext& app, std::string_view sentence) {
    if (app.send_override) return app.send_override(sentence);
    if (!app.receiver) return kNotSent;
    return app.receiver->send_sentence(sentence);
}

int send_nav_select(CoreContext& app, int value) { return send_command(app, command_text(cmd::kNavsel, value)); }

void open_receiver_link(CoreContext& app) {
    app.receiver = std::make_unique<Receiver>(app.machine, app.com_port_index);
    app.receiver->on_handheld = app.on_handheld;
    app.receiver->set_listener(app.receiver_listener);
    // Must be read before the link is installed: closing compares the current vector with this
    // one, and finding them equal would leave the link in place.
    app.link_vector_before = app.machine.get_vector(app.receiver->link().resources().vector);
}

void close_receiver_link(CoreContext& app) {
    if (!app.receiver) return;
    // Only a link that took its interrupt vector is removed.
    if (!(app.machine.get_vector(app.receiver->link().resources().vector) == app.link_vector_before))
        app.receiver->link().link_remove();
}

}  // namespace quendal
