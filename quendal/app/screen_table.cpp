// The one table of screens the dispatcher runs; each screen joins it here with what it does
// with each kind of sentence while it is in front.
#include "quendal/app/dispatcher.h"
#include "quendal/screens/about.h"
#include "quendal/screens/channel_bars.h"
#include "quendal/screens/date_time.h"
#include "quendal/screens/differential.h"
#include "quendal/screens/fix_mode.h"
#include "quendal/screens/gga_view.h"
#include "quendal/screens/home.h"
#include "quendal/screens/output_ports.h"
#include "quendal/screens/position.h"
#include "quendal/screens/reference_position.h"
#include "quendal/screens/satellite_deselect.h"
#include "quendal/screens/satellite_list.h"
#include "quendal/screens/station_position.h"
#include "quendal/setup/startup.h"

namespace quendal {

namespace {

using K = SentenceKind;
// Each list pairs a sentence kind with the function to run for it. update_front_screen walks the
// front screen's list and calls the updaters whose kind matches, so a kind without a pair calls
// nothing.
constexpr SentenceUpdater kSatelliteListUpdaters[] = {{K::kChannel, update_satellite_list}};
constexpr SentenceUpdater kChannelBarUpdaters[] = {{K::kChannel, update_channel_bars}};
constexpr SentenceUpdater kDateTimeUpdaters[] = {{K::kZda, show_zone_date_time}};
// A kStatus sentence runs only update_position_status, and by then ReceiverEvents has already
// refreshed the status column. A kPosition sentence runs only show_position_fix.
constexpr SentenceUpdater kPositionUpdaters[] = {{K::kStatus, update_position_status},
                                                 {K::kPosition, show_position_fix}};
// This runs before the status column's radio level is redrawn, because ReceiverEvents calls
// show_radio_level after the front screen's updaters.
constexpr SentenceUpdater kDifferentialUpdaters[] = {{K::kRadio, show_radio_status}};
constexpr SentenceUpdater kStationPositionUpdaters[] = {{K::kStationPosition, show_station_position}};
constexpr SentenceUpdater kGgaViewUpdaters[] = {{K::kGga, show_gga_lines}};

// A row without a third value gets no updaters. The pseudo numbers 300 to 304 that boxes push have
// no row here.
constexpr ScreenEntry kScreens[] = {
    {Screen::Startup, startup_screen},
    {Screen::Home, home_screen},
    {Screen::SatelliteList, satellite_list_screen, kSatelliteListUpdaters},
    {Screen::ChannelBars, channel_bar_screen, kChannelBarUpdaters},
    {Screen::SatelliteDeselect, deselection_screen},
    {Screen::DateTime, date_time_screen, kDateTimeUpdaters},
    {Screen::Position, position_screen, kPositionUpdaters},
    {Screen::FixMode, fix_mode_screen},
    {Screen::About, about_screen},
    {Screen::Differential, differential_screen, kDifferentialUpdaters},
    {Screen::StationPosition, station_position_screen, kStationPositionUpdaters},
    {Screen::ReferencePosition, reference_position_screen},
    {Screen::OutputPorts, output_ports_screen},
    {Screen::GgaView, gga_view_screen, kGgaViewUpdaters},
};

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run.
std::span<const ScreenEntry> screen_table() { return kScreens; }

}  // namespace quendal
