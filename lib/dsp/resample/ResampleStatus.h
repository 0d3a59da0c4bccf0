#pragma once

// Status codes of the resampling library, shared with the other C-prefixed libraries.
static constexpr int kResampleOk = 0;
static constexpr int kResampleErrorOutOfMemory = 1000001;
static constexpr int kResampleErrorInvalidArgument = 5000003;

// Version and build texts of the resampling library.
const char* ostfResampleGetVersion();
const char* ostfResampleGetBuildDate();
