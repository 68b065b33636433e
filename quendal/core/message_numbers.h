// The numbers of the language file's messages, by what each says or where it is shown.
#pragma once

namespace quendal::message {

// Key-help box title.
inline constexpr int kKeyHelpTitle = 1;
// Start-up: title, failures (two lines where there are two numbers), the configuration
// question and the wait for the receiver.
inline constexpr int kStartupTitle = 13;
inline constexpr int kResetFailed1 = 15;
inline constexpr int kResetFailed2 = 16;
inline constexpr int kReceiverFailed1 = 17;
inline constexpr int kReceiverFailed2 = 18;
inline constexpr int kConfigQuestion1 = 19;
inline constexpr int kConfigQuestion2 = 20;
inline constexpr int kConfigQuestion3 = 106;
inline constexpr int kPrangeFailed = 21;
inline constexpr int kGpsdatFailed = 22;
inline constexpr int kDgpdatFailed = 23;
inline constexpr int kIdentNotAccepted = 24;
inline constexpr int kOptionMissing = 25;
inline constexpr int kSelgeoFailed = 26;
inline constexpr int kPrefllFailed = 27;
inline constexpr int kFixmodFailed = 28;
inline constexpr int kDgpsModeFailed = 30;
inline constexpr int kDgpsStationFailed = 31;
inline constexpr int kWaitingForReceiver = 32;
inline constexpr int kConfigFileMissing = 113;
// The home screen's title.
inline constexpr int kHomeTitle = 33;
// Station position title.
inline constexpr int kStationPositionTitle = 36;
// Position and reference position title.
inline constexpr int kPositionTitle = 38;
// Output ports title.
inline constexpr int kOutputPortsTitle = 46;
// Fix mode title.
inline constexpr int kFixModeTitle = 49;
// Fix mode field label.
inline constexpr int kFixModeLabel = 50;
// Labels of the position screens.
inline constexpr int kLatitude = 51;
inline constexpr int kLongitude = 52;
inline constexpr int kNorth = 53;
inline constexpr int kEast = 54;
inline constexpr int kHeight = 55;
inline constexpr int kDistance = 56;
inline constexpr int kAltitude = 57;
// Differential screen.
inline constexpr int kDifferentialTitle = 58;
inline constexpr int kRadioSupply = 59;
inline constexpr int kRadioLevel = 60;
inline constexpr int kCorrectionAge = 61;
inline constexpr int kStation = 62;
inline constexpr int kFrequency = 63;
inline constexpr int kRate = 64;
// Radio frequency question and labels.
inline constexpr int kFrequencyRefused = 65;
inline constexpr int kFrequencyMax = 66;
inline constexpr int kFrequencyMin = 67;
inline constexpr int kFrequencyStep = 68;
// Station question and labels.
inline constexpr int kStationRefused = 69;
inline constexpr int kStationHighest = 70;
inline constexpr int kStationLowest = 71;
// About screen title.
inline constexpr int kAboutTitle = 72;
// Date and time screen.
inline constexpr int kDateTimeTitle = 73;
inline constexpr int kZone = 74;
inline constexpr int kLocalTime = 75;
inline constexpr int kDate = 76;
inline constexpr int kUtcTime = 77;
// The clock cannot be set (two lines each).
inline constexpr int kTimeNotSet1 = 78;
inline constexpr int kTimeNotSet2 = 79;
inline constexpr int kDateNotSet1 = 80;
inline constexpr int kDateNotSet2 = 81;
// Output ports label.
inline constexpr int kPeriod = 82;
// Position screen labels.
inline constexpr int kSatellites = 83;
inline constexpr int kFix = 84;
inline constexpr int kDatum = 85;
inline constexpr int kDeviations = 86;
inline constexpr int kHorizontal = 87;
inline constexpr int kVertical = 88;
// Channel bar graph and satellite details.
inline constexpr int kChannelBarsTitle = 89;
inline constexpr int kChannel = 90;
inline constexpr int kSatellite = 91;
inline constexpr int kElevation = 92;
inline constexpr int kAzimuth = 93;
inline constexpr int kLevel = 94;
inline constexpr int kChannelCountTitle = 101;
inline constexpr int kBarModeTitle = 102;
// Satellite deselection.
inline constexpr int kDeselectTitle = 103;
// Titles of the two notice kinds.
inline constexpr int kWarningTitle = 104;
inline constexpr int kInformationTitle = 105;
// Power-off confirmation: leave, then switch the receiver off.
inline constexpr int kPowerOff1 = 107;
inline constexpr int kPowerOff2 = 108;
inline constexpr int kReceiverOff1 = 109;
inline constexpr int kReceiverOff2 = 110;
// A command is being exchanged with the receiver.
inline constexpr int kWait = 111;
// Status column alarm.
inline constexpr int kLowSupply = 112;
// Value editors.
inline constexpr int kInvalidEntry = 114;
// A command to the receiver failed.
inline constexpr int kCommandFailed = 115;
// Date and time screen: no timer free.
inline constexpr int kNoTimer = 116;
// Satellite deselection.
inline constexpr int kTooManyDeselected = 117;
// The receiver has stopped reporting (two lines).
inline constexpr int kSilence1 = 118;
inline constexpr int kSilence2 = 119;
// Value editors.
inline constexpr int kNothingEntered = 120;

}  // namespace quendal::message
