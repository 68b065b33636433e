// The user interface as the receiver link sees it: the screen in front, the screens'
// updaters, the status column and information boxes.
#pragma once
#include "quendal/receiver/receiver_hooks.h"

namespace quendal {

struct App;

class UiReceiverHooks final : public ReceiverHooks {
public:
    explicit UiReceiverHooks(App& app) : app_(app) {}

    int top_screen() override;

    void show_channel_row(const ChannelRecord& record) override;
    void show_channel_bar(const ChannelRecord& record) override;
    void show_zone_date_time() override;
    void show_station_position() override;
    void update_position_status() override;
    void show_radio_status() override;
    void show_position_fix(std::span<const double, 6> values) override;
    void draw_glyph(int x, int y, char c) override;

    void show_satellites_and_supply(int satellites, int supply_tenths) override;
    void show_mode_letter(int fix_valid, int position_type, int differential_satellites) override;
    void show_radio_level(int reception_ok, int level_db) override;

    // Information boxes. While one is open (its key wait keeps decoding sentences), a further
    // report is not stacked over it: a sentence repeated every second cannot pile up boxes.
    void show_info(int message) override;
    void show_info2(int message_1, int message_2) override;

private:
    App& app_;
    bool info_open_ = false;
};

}  // namespace quendal
