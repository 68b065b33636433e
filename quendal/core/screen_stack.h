// Which screen or box is in front: the screen numbers and the stack the dispatcher runs.
#pragma once
#include <array>
#include <cstdint>

namespace quendal {

struct CoreContext;

using ScreenId = std::int16_t;

// The screen numbers the dispatcher knows, and the pseudo numbers boxes push while open.
struct Screen {
    static constexpr ScreenId QuitProgram = -1;
    static constexpr ScreenId PowerOffConfirm = 0;
    static constexpr ScreenId Home = 1;
    static constexpr ScreenId Startup = 2;
    static constexpr ScreenId Differential = 6;
    static constexpr ScreenId SatelliteList = 12;
    static constexpr ScreenId About = 16;
    static constexpr ScreenId Position = 18;
    static constexpr ScreenId DateTime = 19;
    static constexpr ScreenId FixMode = 20;
    static constexpr ScreenId ReferencePosition = 22;
    static constexpr ScreenId SatelliteDeselect = 36;
    static constexpr ScreenId StationPosition = 37;
    static constexpr ScreenId ChannelBars = 41;
    static constexpr ScreenId OutputPorts = 200;
    static constexpr ScreenId GgaView = 201;
    static constexpr ScreenId ChoiceListShown = 300;
    static constexpr ScreenId MessageBoxShown = 301;
    static constexpr ScreenId ProgressShown = 302;
    static constexpr ScreenId EditorShown = 303;
    static constexpr ScreenId KeyHelpShown = 304;
};

// 100 entries and a depth index; the entry at the depth index is in front. A push onto a full
// stack is refused (the front stays), and an empty stack reads as QuitProgram, so no call can
// reach outside the entries.
class ScreenStack {
public:
    static constexpr int kCapacity = 100;

    bool push(ScreenId id);     // false (nothing changes) when full
    void pop();                 // on an empty stack: nothing
    void replace(ScreenId id);  // on an empty stack: becomes the only entry
    ScreenId top() const { return depth_ >= 0 ? entries_[static_cast<std::size_t>(depth_)] : Screen::QuitProgram; }
    // Entry `below` places under the top (0 = top); QuitProgram outside the stack.
    ScreenId below_top(int below) const;
    std::int16_t depth() const { return depth_; }
    void clear() { depth_ = -1; }

private:
    std::array<ScreenId, kCapacity> entries_{};
    std::int16_t depth_ = -1;
};

// The operations as every screen and box calls them.
bool push_screen(CoreContext& app, ScreenId id);
void pop_screen(CoreContext& app);
void replace_screen(CoreContext& app, ScreenId id);
ScreenId top_screen(const CoreContext& app);

}  // namespace quendal
