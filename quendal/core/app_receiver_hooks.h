// What the receiver link asks of the program: the screen in front (more as the screens land).
#pragma once
#include "quendal/receiver/receiver_hooks.h"

namespace quendal {

struct App;

class AppReceiverHooks final : public ReceiverHooks {
public:
    explicit AppReceiverHooks(App& app) : app_(app) {}
    int top_screen() override;
private:
    App& app_;
};

}  // namespace quendal
