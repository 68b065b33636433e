// The receiver's listener for a run: after each decoded sentence the status column and the
// screen in front are brought up to date; failures are shown in information boxes.
#pragma once
#include "quendal/receiver/receiver_listener.h"

namespace quendal {

struct App;

class ReceiverEvents final : public ReceiverListener {
public:
    explicit ReceiverEvents(App& app) : app_(app) {}

    void decoded(SentenceKind kind) override;

    // An information box. While one is open (its key wait keeps decoding sentences), a further
    // report is not stacked over it: a sentence repeated every second cannot pile up boxes.
    void notice(LinkNotice what) override;

private:
    App& app_;
    bool info_open_ = false;
};

// Runs the updater the screen in front has for this kind of sentence, if any.
void update_front_screen(App& app, SentenceKind kind);

}  // namespace quendal
