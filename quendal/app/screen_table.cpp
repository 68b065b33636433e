// The one table of screens the dispatcher runs; each screen joins it here.
#include "quendal/core/app.h"
#include "quendal/core/dispatcher.h"
#include "quendal/screens/about.h"
#include "quendal/screens/differential.h"
#include "quendal/screens/fix_mode.h"
#include "quendal/screens/gga_view.h"
#include "quendal/screens/channel_bars.h"
#include "quendal/screens/date_time.h"
#include "quendal/screens/home.h"
#include "quendal/screens/output_ports.h"
#include "quendal/screens/satellite_deselect.h"
#include "quendal/screens/satellite_list.h"
#include "quendal/screens/position.h"
#include "quendal/screens/reference_position.h"
#include "quendal/screens/station_position.h"
#include "quendal/setup/startup.h"

namespace quendal {

namespace {
constexpr ScreenEntry kScreens[] = {
    {Screen::Startup, startup_screen},
    {Screen::Home, home_screen},
    {Screen::SatelliteList, satellite_list_screen},
    {Screen::ChannelBars, channel_bar_screen},
    {Screen::SatelliteDeselect, deselection_screen},
    {Screen::DateTime, date_time_screen},
    {Screen::Position, position_screen},
    {Screen::FixMode, fix_mode_screen},
    {Screen::About, about_screen},
    {Screen::Differential, differential_screen},
    {Screen::StationPosition, station_position_screen},
    {Screen::ReferencePosition, reference_position_screen},
    {Screen::OutputPorts, output_ports_screen},
    {Screen::GgaView, gga_view_screen},
};
}  // namespace

std::span<const ScreenEntry> screen_table() { return kScreens; }

}  // namespace quendal
