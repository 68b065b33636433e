// Every sentence the program sends to the receiver, and how it is sent. Formats are printf
// formats; callers fill them with command_text().
#pragma once
#include <string>
#include <string_view>

namespace quendal {

namespace cmd {
// The texts hold neither checksum nor line ending, because frame_sentence appends both. It leaves
// the first character out of the checksum, so each text must begin with its '$'.
inline constexpr const char* kHardrs = "$PKVR,HARDRS";
inline constexpr const char* kOutoff = "$PKVR,OUTOFF";
inline constexpr const char* kOuton = "$PKVR,OUTON";
inline constexpr const char* kCommnt = "$PKVR,COMMNT";
inline constexpr const char* kPrangeQuery = "$PKVR,PRANGE,%d";
// The query's text with two more fields: for 1 it gives $PKVR,PRANGE,1,A,0. The catalogue awaits a
// reply to the query but not to this form; the GPSDAT and DGPDAT pairs work alike.
inline constexpr const char* kPrangeOff = "$PKVR,PRANGE,%d,A,0";
inline constexpr const char* kGpsdatQuery = "$PKVR,GPSDAT,%d";
inline constexpr const char* kGpsdatOff = "$PKVR,GPSDAT,%d,A,0,0,0,0";
inline constexpr const char* kDgpdatQuery = "$PKVR,DGPDAT,%d";
inline constexpr const char* kDgpdatOff = "$PKVR,DGPDAT,%d,A,0";
inline constexpr const char* kIdent = "$PKVR,IDENT";
inline constexpr const char* kOption = "$PKVR,OPTION";
// This and the OUTMES formats up to kOutmesProgram10 take an unsigned value, then an int; the
// numbers after them are fixed in the text. With 3 and 1 this one gives
// $PKVR,OUTMES,3,A,1,10,1,2,9,13,1.
inline constexpr const char* kOutmesProgram3 = "$PKVR,OUTMES,%u,A,%d,10,1,2,9,13,1";
inline constexpr const char* kOutmesProgram4 = "$PKVR,OUTMES,%u,A,%d,100,1,5,1";
inline constexpr const char* kOutmesProgram5 = "$PKVR,OUTMES,%u,A,%d,100,1,6,1";
inline constexpr const char* kOutmesProgram6 = "$PKVR,OUTMES,%u,A,%d,100,1,7,1";
inline constexpr const char* kOutmesProgram7 = "$PKVR,OUTMES,%u,A,%d,100,1,8,1";
inline constexpr const char* kOutmesProgram8 = "$PKVR,OUTMES,%u,A,%d,5,1,3,10,1";
inline constexpr const char* kOutmesProgram9 = "$PKVR,OUTMES,%u,A,%d,10,1,4,1";
inline constexpr const char* kOutmesProgram10 = "$PKVR,OUTMES,%u,A,%d,10,1,11,12,1";
inline constexpr const char* kAlti = "$PKVR,ALTI";
inline constexpr const char* kFixmod = "$PKVR,FIXMOD";
inline constexpr const char* kDgpsModeQuery = "$PKVR,DGPS,MODE,1";
// Awaits the same keyword, DGPS, as the mode query. The dispatcher tells the two replies apart by
// the first letter of field 0, M or S.
inline constexpr const char* kDgpsStationQuery = "$PKVR,DGPS,STATION,%d";
inline constexpr const char* kSelgeo = "$PKVR,SELGEO,0";
inline constexpr const char* kPrefll = "$PKVR,PREFLL";
// Its reply keyword, GPZDA, is not part of the command's own text. The catalogue lists this format
// twice, as kWait and as kWarn.
inline constexpr const char* kZdaQuery = "$ECGPQ,ZDA";
// Takes one text and four ints, zero-padding the first three: 161717.00, 5, 12, 2026 and 0 give
// $ECZDA,161717.00,05,12,2026,0.
inline constexpr const char* kZdaSetStartup = "$ECZDA,%s,%02d,%02d,%04d,%d";
inline constexpr const char* kZdaSetZone = "$ECZDA,%s,%02d,%02d,%04d,%d,%d";
// The second argument is text here, not a number as in the two formats above. Passing an int would
// make printf treat it as a pointer.
inline constexpr const char* kZdaSetDate = "$ECZDA,%s,%s,%d,%d";
inline constexpr const char* kPwoff = "$PKVR,PWOFF";
// The two adjacent commas keep an empty field; without it the last value would move one place
// forward.
inline constexpr const char* kOutmes = "$PKVR,OUTMES,%d,,%d";
inline constexpr const char* kNavsel = "$PKVR,NAVSEL,%d,1";
inline constexpr const char* kDgpsModeOff = "$PKVR,DGPS,MODE,1,N";
// With 5 for both values this gives $PKVR,DGPS,MODE,1,D,R,5,,,5.
inline constexpr const char* kDgpsModeStation = "$PKVR,DGPS,MODE,1,D,R,%d,,,%d";
// Arguments are an int, a double, an int and a text; name and position are fixed. %2d pads a
// one-digit station with a space, and %.4f writes 444.55 as 444.5500, so 5, 444.55, 4800 and GN
// begin with STATION, 5 and end with 444.5500,,,,4800,GN.
inline constexpr const char* kDgpsStationSet = "$PKVR,DGPS,STATION,%2d,ZELN,4716.00000,N,129.00000,W,UHF,%.4f,,,,%d,%s";
inline constexpr const char* kFixmodSet = "$PKVR,FIXMOD,%d,1,%d";
inline constexpr const char* kTr = "$PKVR,TR";
inline constexpr const char* kSvdsel = "$PKVR,SVDSEL";
// For satellites 5 and 17 the finished text is $PKVR,SVDSEL,,0,5,17.
inline constexpr const char* kSvdselSet = "$PKVR,SVDSEL,,0";  // then ",%d" per satellite
// Each angle is followed by its hemisphere letter, so the number itself must be positive, as
// radians_to_nmea returns it.
inline constexpr const char* kPrefllSet = "$PKVR,PREFLL,0,%.6f,%c,%.6f,%c,%.3f";
inline constexpr const char* kAltiSet = "$PKVR,ALTI,,%.3f";
inline constexpr const char* kOutmesQuery1 = "$PKVR,OUTMES,1";
inline constexpr const char* kOutmesQuery2 = "$PKVR,OUTMES,2";
// The second argument is a single character, the other three are ints, and the closing 14 is
// fixed.
inline constexpr const char* kOutmesPort = "$PKVR,OUTMES,%d,%c,%d,%d,14";
}  // namespace cmd

// How a command is sent; in the catalogue only kWait rows name a reply keyword.
enum class CommandHow { kSend, kWarn, kWait, kMulti };

// One way of sending one format. The format alone is not a unique key, since kZdaQuery has two
// rows. In the catalogue `reply` is an empty string, not null, where no keyword is awaited.
struct CommandEntry {
    const char* format;
    CommandHow how;
    const char* reply;  // the keyword awaited (kWait), else ""
};

// The whole catalogue, in one table.
inline constexpr CommandEntry kCommandCatalogue[] = {
    {cmd::kHardrs, CommandHow::kWait, "HARDRS"},
    {cmd::kOutoff, CommandHow::kSend, ""},
    {cmd::kOuton, CommandHow::kSend, ""},
    {cmd::kCommnt, CommandHow::kWait, "COMMNT"},
    {cmd::kPrangeQuery, CommandHow::kWait, "PRANGE"},
    {cmd::kPrangeOff, CommandHow::kSend, ""},
    {cmd::kGpsdatQuery, CommandHow::kWait, "GPSDAT"},
    {cmd::kGpsdatOff, CommandHow::kSend, ""},
    {cmd::kDgpdatQuery, CommandHow::kWait, "DGPDAT"},
    {cmd::kDgpdatOff, CommandHow::kSend, ""},
    {cmd::kIdent, CommandHow::kMulti, ""},
    {cmd::kOption, CommandHow::kMulti, ""},
    {cmd::kOutmesProgram3, CommandHow::kSend, ""},
    {cmd::kOutmesProgram4, CommandHow::kSend, ""},
    {cmd::kOutmesProgram5, CommandHow::kSend, ""},
    {cmd::kOutmesProgram6, CommandHow::kSend, ""},
    {cmd::kOutmesProgram7, CommandHow::kSend, ""},
    {cmd::kOutmesProgram8, CommandHow::kSend, ""},
    {cmd::kOutmesProgram9, CommandHow::kSend, ""},
    {cmd::kOutmesProgram10, CommandHow::kSend, ""},
    {cmd::kAlti, CommandHow::kWait, "ALTI"},
    {cmd::kFixmod, CommandHow::kWait, "FIXMOD"},
    {cmd::kDgpsModeQuery, CommandHow::kWait, "DGPS"},
    {cmd::kDgpsStationQuery, CommandHow::kWait, "DGPS"},
    {cmd::kSelgeo, CommandHow::kSend, ""},
    {cmd::kPrefll, CommandHow::kWait, "PREFLL"},
    {cmd::kZdaQuery, CommandHow::kWait, "GPZDA"},
    {cmd::kZdaQuery, CommandHow::kWarn, ""},
    {cmd::kZdaSetStartup, CommandHow::kSend, ""},
    {cmd::kZdaSetZone, CommandHow::kWarn, ""},
    {cmd::kZdaSetDate, CommandHow::kWarn, ""},
    {cmd::kPwoff, CommandHow::kSend, ""},
    {cmd::kOutmes, CommandHow::kSend, ""},
    {cmd::kNavsel, CommandHow::kSend, ""},
    {cmd::kDgpsModeOff, CommandHow::kSend, ""},
    {cmd::kDgpsModeStation, CommandHow::kSend, ""},
    {cmd::kDgpsStationSet, CommandHow::kSend, ""},
    {cmd::kFixmodSet, CommandHow::kSend, ""},
    {cmd::kTr, CommandHow::kSend, ""},
    {cmd::kSvdsel, CommandHow::kWait, "SVDSEL"},
    {cmd::kSvdselSet, CommandHow::kSend, ""},
    {cmd::kPrefllSet, CommandHow::kSend, ""},
    {cmd::kAltiSet, CommandHow::kSend, ""},
    {cmd::kOutmesQuery1, CommandHow::kWait, "OUTMES"},
    {cmd::kOutmesQuery2, CommandHow::kWait, "OUTMES"},
    {cmd::kOutmesPort, CommandHow::kSend, ""},
};

// printf into a command text (cut at the framing limit, which send_sentence then refuses).
std::string command_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quendal
