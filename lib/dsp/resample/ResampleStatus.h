#pragma once

#include <dsp/vector/StatusCodes.h>

// Status codes of the resampling library, the ones all C-prefixed libraries share.
static constexpr int kResampleOk = ostf::status::ok;
static constexpr int kResampleErrorOutOfMemory = ostf::status::outOfMemory;
static constexpr int kResampleErrorInvalidArgument = ostf::status::invalidArgument;

// Version and build texts of the resampling library.
const char* ostfResampleGetVersion();
const char* ostfResampleGetBuildDate();
