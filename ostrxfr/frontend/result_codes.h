// The result of a run: each code is also the program's exit status.
#pragma once
#include <cstdint>

namespace ostrxfr {

enum ResultCode : std::int16_t {
    kResultOk = 0,
    kResultUsage = 1,
    kResultInvalidConfigPath = 2,
    kResultInvalidPort = 3,
    kResultInvalidIrq = 4,
    kResultInvalidBaud = 5,
    kResultInvalidFilename = 6,
    kResultInvalidHandheld = 7,
    kResultImageMissing = 8,
    kResultNoMemory = 9,
    kResultOpenFailed = 10,
    kResultReadFailed = 11,
    kResultCommsFailure = 12,
    kResultGeneralFailure = 13,
    kResultCommsAfterDownload = 14,
    kResultInvalidIrqOrAddr = 15,
    kResultGetPathError = 16,
    kResultListDrivesError = 17,
    kResultDirError = 18,
    kResultFreeSpaceError = 19,
    kResultNoConnect = 20,
    kResultRemoteWriteFailed = 21,
    kResultUserEsc = 22,
    kResultRemoteNoMemory = 23,
    kResultWriteFailed = 24,
    kResultDeleteFailed = 25,
    kResultDriveFailed = 26,
    kResultChdirFailed = 27,
    kResultNotFound = 28,
    kResultAborted = 29,
    kResultSkipped = 30,  // everything else was done, but some files were skipped
    kResultDosTooOld = 99,
};

}  // namespace ostrxfr
