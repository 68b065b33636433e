// A simulated GPS receiver: answers every command the handheld sends, sends the periodic
// sentences of the output messages that are switched on, honours RTS, raises CTS, sleeps until
// a DTR pulse when asked to, runs uploaded command scripts line by line, and records every
// sentence it receives. Output-message numbers and sentence layouts: README.md beside this file.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/peer.h"
#include "peers/receiver/incoming_lines.h"
#include "peers/receiver/sim_constellation.h"

namespace peers::receiver {

// One row of the model tables: what the receiver identifies itself as.
struct SimModel {
    std::string_view number;  // "4101", "4102", "2101", "2102"
    int radio_type;           // 0 (EUHF radio), 1 (RUHF radio), 2 (no radio item)
    std::string_view family;  // "MELDRAK" or "ORVANTIS"
    std::string_view label;   // "4102 W", "2101 PY", ...
    bool cm08;                // identification item CM08 (else CM00)
    bool option1;             // option 1 present
};
std::span<const SimModel> sim_models();
// The row for a model number and radio type, or nullptr.
const SimModel* find_model(std::string_view number, int radio_type);

// How a chosen command is made to fail (scenario control).
enum class FailMode {
    kNone,
    kNoReply,         // the command is taken but never answered
    kBadReply,        // an out-of-range reply: 13 IDENT items, OPTION 9, a ZDA date of month 13
    kPartialReply,    // a multi-sentence reply stops before its last sentence
    kUnexpectedLine,  // a line whose first character the handheld does not dispatch
    kDropCts,         // answered, then CTS falls and stays low (the next send fails)
};

struct FailRule {
    std::string command;  // how the command begins: "$PKVR,HARDRS", "$ECGPQ,ZDA", "$PKVR,DGPS,MODE"
    FailMode mode = FailMode::kNone;
    int skip = 0;    // occurrences that still work before the failing one
    int times = -1;  // failing occurrences (-1: all after `skip`)
};

struct SimConfig {
    std::string model = "4102";  // 4101, 4102, 2101 or 2102
    int radio_type = 1;          // 0, 1 or 2
    std::array<bool, 9> options{false, false, false, false, false, false, false, false, true};
    // options 2..8 (index 1 follows the model; 0 unused)
    bool has_uc = true;                 // identification carries its UC item
    bool configured = true;             // comment is "CONFIG PALMTOP QUENDAL2" already
    bool asleep = false;                // CTS low until a DTR pulse
    std::int64_t wake_delay_ms = 2000;  // from the DTR pulse to CTS
    std::int64_t reply_delay_ms = 20;   // from a query to its reply
    std::uint32_t baud = 9600;
    std::int64_t utc_start = 971092800;    // receiver's UTC at time 0 (seconds since 1970)
    int zone_hours = 0, zone_minutes = 0;  // the local zone its ZDA reports until one is set
    double supply_voltage = 12.4;
    int radio_level = -95;                                                  // dB
    double radio_supply = 12.1;                                             // volts
    int radio_age = 2;                                                      // seconds
    std::array<bool, 2> prange_active{}, gpsdat_active{}, dgpdat_active{};  // ports 1 and 2
    double latitude = 0.8221, longitude = -0.2251, height = 152.3;          // radians, metres
    int satellites = 8;
    // The tracking sentences follow a moving sky of 32 satellites on 16 channels
    // (sim_constellation.h) instead of `satellites` fixed passes; the status sentence then
    // counts the satellites in use.
    bool moving_constellation = false;
    bool varying = false;     // supply and radio level change every second
    int coordinate_type = 1;  // field 1 of the coordinate-type sentence (4-6: angles)
    std::vector<std::pair<std::string, std::string>> extra_ident;  // identification items after BOOT
    bool gga_output = true;                                        // output message 1 (GGA, port A, 1 s) on at power-on
    // The receiver's own sentences: those of its output messages (periodic or sent once) and
    // TR's tracking sentences. Off, it only answers queries and keeps settings, as when a
    // recording's sentences are what the line carries (ReplayReceiver).
    bool own_sentences = true;
};

// A sentence the simulator received, as the tests read it.
struct ReceivedSentence {
    std::int64_t time_ms = 0;  // when its line end arrived
    std::string text;          // the line without CR LF (checksum included if sent)
    std::string body;          // the text before '*'
    bool has_checksum = false;
    bool checksum_ok = false;  // true also when there was none
    std::string keyword;       // second field of $PKVR, else the first without '$'
    bool acted = false;        // the receiver was awake and the checksum good
};

// One output message (OUTMES slot).
struct OutputMessage {
    char port = 'A';
    int value = -1;  // 1 on, -1 off, 6 once
    int period_tenths = 10;
    std::vector<std::string> codes;  // fields 4.. as set (sentence codes)
};

struct SimStation {
    int number = 0;
    std::string name = "ZELN";
    double frequency_hz = 444550000.0;
    int rate = 4800;
    std::string text = "GN";
};

// Everything the commands set; what a query returns.
struct SimSettings {
    std::string comment;
    bool outputs_on = true;  // OUTOFF / OUTON
    int fix_mode = 3;
    int fix_station = 0;
    double altitude = 0.0;
    char dgps_mode = 'N';
    char dgps_source = ' ';
    int dgps_station_a = 0, dgps_station_b = 0;
    std::map<int, SimStation> stations;
    double ref_lat = 0.0, ref_lon = 0.0, ref_height = 0.0;  // radians, metres
    std::vector<int> svdsel;
    int navsel = 0;
    int geodesy = 0;
    int zone_hours = 0, zone_minutes = 0;
    std::int64_t utc_offset_s = 0;  // added to the receiver's clock by ZDA commands
    std::array<int, 2> prange_rate{}, gpsdat_rate{}, dgpdat_rate{};
    std::map<int, OutputMessage> outmes;
};

class SimReceiver final : public pc::PeerCore {
public:
    SimReceiver();
    explicit SimReceiver(SimConfig config);
    ~SimReceiver() override;

    void on_bytes(std::span<const std::uint8_t> bytes, std::int64_t now_ms) override;
    void on_modem_lines(bool dtr, bool rts, std::int64_t now_ms) override;
    std::optional<std::int64_t> next_wakeup() const override;
    void on_wakeup(std::int64_t now_ms) override;
    void on_output_drained(std::int64_t now_ms) override;
    std::size_t held_back() const override { return host_rts_ ? pending_.size() : 0; }

    // What tests read.
    const std::vector<ReceivedSentence>& received() const { return received_; }
    const std::vector<std::string>& sent() const { return sent_; }  // lines sent, without CR LF
    const SimSettings& settings() const { return settings_; }
    const SimConfig& config() const { return config_; }
    bool awake() const { return awake_; }
    bool powered() const { return powered_; }
    std::size_t count_received(std::string_view keyword) const;

    // Scenario controls (call reschedule() of an InProcessPeer afterwards).
    void silence_until(std::int64_t until_ms);  // sends nothing before then
    void set_supply_voltage(double volts) { config_.supply_voltage = volts; }
    void set_radio(int level_db, int age_s) {
        config_.radio_level = level_db;
        config_.radio_age = age_s;
    }
    void send_garbage(std::span<const std::uint8_t> bytes);  // queued as they are
    void fail(FailRule rule);                                // one failing command at a time
    void set_cts(bool on);                                   // CTS by hand
    // A channel's tracking report by hand (channel 1 to 16); nullopt gives it back to the sky.
    void set_channel(int channel, std::optional<SimChannel> report);

private:
    using Fields = std::vector<std::string>;
    void on_attached() override;
    void handle_line(std::string_view line, std::int64_t now_ms);
    void execute(const Fields& f, std::string_view body, std::int64_t now_ms);
    // A $PKVR command through the table of its keywords; false for a keyword it does not know.
    bool execute_pkvr(const Fields& f, std::string_view body);
    // One per keyword: a query (no further fields) gets its reply, a setting is stored. `args`
    // is the number of fields after the keyword.
    void pkvr_hardrs(const Fields& f, std::size_t args);
    void pkvr_outoff(const Fields& f, std::size_t args);
    void pkvr_outon(const Fields& f, std::size_t args);
    void pkvr_pwoff(const Fields& f, std::size_t args);
    void pkvr_commnt(const Fields& f, std::size_t args);
    void pkvr_data_rate(const Fields& f, std::size_t args);  // PRANGE, GPSDAT, DGPDAT
    void pkvr_ident(const Fields& f, std::size_t args);
    void pkvr_option(const Fields& f, std::size_t args);
    void pkvr_outmes(const Fields& f, std::size_t args);
    void pkvr_alti(const Fields& f, std::size_t args);
    void pkvr_fixmod(const Fields& f, std::size_t args);
    void pkvr_dgps(const Fields& f, std::size_t args);  // DGPS,MODE and DGPS,STATION
    void pkvr_prefll(const Fields& f, std::size_t args);
    void pkvr_svdsel(const Fields& f, std::size_t args);
    void pkvr_navsel(const Fields& f, std::size_t args);
    void pkvr_selgeo(const Fields& f, std::size_t args);
    void pkvr_tr(const Fields& f, std::size_t args);
    void execute_zda_set(const Fields& f);
    FailMode failure_for(std::string_view body);
    void reply(std::string body);                      // after the reply delay
    void reply_now(std::string body);                  // queued at once
    void reply_at(std::int64_t at, std::string body);  // in time order
    void queue_bytes(std::string_view bytes);
    void pump();
    void update_lines();
    void wake_up();
    void power_off();
    void emit_output(int message, const OutputMessage& m);
    void emit_code(int code);
    void switch_output(int message, int value);
    void default_outputs();

    // Sentence bodies (without checksum) of the periodic sentences.
    std::string status_sentence() const;
    std::string radio_sentence() const;
    std::string channel_sentence(int channel) const;
    std::string sky_channel_sentence(int channel) const;  // moving sky or a channel set by hand
    bool sky_reports(int channel) const;
    int sky_in_use() const;
    std::string position_sentence() const;
    std::string coordinate_type_sentence() const;
    std::string station_position_sentence() const;
    std::string gga_sentence() const;
    std::string zda_sentence(bool bad_date = false) const;
    std::string station_sentence(const SimStation& s) const;
    std::string outmes_sentence(int number) const;
    std::int64_t utc_now() const;  // seconds since 1970
    bool radio_usable() const;

    SimConfig config_;
    SimSettings settings_;
    const SimModel* model_ = nullptr;
    std::vector<ReceivedSentence> received_;
    std::vector<std::string> sent_;
    IncomingLines lines_;
    std::deque<std::uint8_t> pending_;
    struct Scheduled {
        std::int64_t at;
        std::string body;
    };
    std::deque<Scheduled> replies_;
    std::map<int, std::int64_t> next_output_;  // output message -> next time it is due
    std::vector<int> once_;                    // output messages to send once
    std::optional<std::int64_t> wake_at_;
    std::optional<std::int64_t> power_off_at_;  // PWOFF takes effect a moment after it arrived
    std::optional<std::int64_t> drop_cts_after_drain_;
    std::int64_t silent_until_ = 0;
    std::int64_t now_ms_ = 0;
    bool awake_ = true;
    bool powered_ = true;
    bool cts_ = false;
    bool host_rts_ = false;
    bool host_dtr_ = false;
    FailRule fail_{};
    int fail_seen_ = 0;
    FailMode active_fail_ = FailMode::kNone;  // of the command being executed
    mutable Constellation sky_;               // moves on as sentences are made
    std::array<std::optional<SimChannel>, Constellation::kMaxChannels> channel_by_hand_{};
};

}  // namespace peers::receiver
