#include "quendal/ui/ui_receiver_hooks.h"

#include "quendal/core/app.h"
#include "quendal/screens/screen_updaters.h"
#include "quendal/screens/status_column.h"
#include "quendal/ui/message_box.h"

namespace quendal {

int UiReceiverHooks::top_screen() { return quendal::top_screen(app_); }

void UiReceiverHooks::show_channel_row(const ChannelRecord& record) { quendal::show_channel_row(app_, record); }
void UiReceiverHooks::show_channel_bar(const ChannelRecord& record) { quendal::show_channel_bar(app_, record); }
void UiReceiverHooks::show_zone_date_time() { quendal::show_zone_date_time(app_); }
void UiReceiverHooks::show_station_position() { quendal::show_station_position(app_); }
void UiReceiverHooks::update_position_status() { quendal::update_position_status(app_); }
void UiReceiverHooks::show_radio_status() { quendal::show_radio_status(app_); }
void UiReceiverHooks::show_position_fix(std::span<const double, 6> values) { quendal::show_position_fix(app_, values); }

void UiReceiverHooks::draw_glyph(int x, int y, char c) {
    app_.machine.video().put_image(x, y, app_.display.glyphs[static_cast<unsigned char>(c)], pc::PutAction::Overwrite);
}

void UiReceiverHooks::show_satellites_and_supply(int satellites, int supply_tenths) {
    quendal::show_satellites_and_supply(app_, satellites, supply_tenths);
}
void UiReceiverHooks::show_mode_letter(int fix_valid, int position_type, int differential_satellites) {
    quendal::show_mode_letter(app_, fix_valid, position_type, differential_satellites);
}
void UiReceiverHooks::show_radio_level(int reception_ok, int level_db) {
    quendal::show_radio_level(app_, reception_ok, level_db);
}

void UiReceiverHooks::show_info(int message) {
    if (info_open_) return;
    info_open_ = true;
    show_notice(app_, kNoticeInformation, msg(app_, message));
    info_open_ = false;
}

void UiReceiverHooks::show_info2(int message_1, int message_2) {
    if (info_open_) return;
    info_open_ = true;
    show_notice2(app_, kNoticeInformation, msg(app_, message_1), msg(app_, message_2));
    info_open_ = false;
}

}  // namespace quendal
