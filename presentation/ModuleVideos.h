// The video tutorials of each module: caption and file name per row.
#pragma once

#include <span>

struct TVideoRow {
    const char* Caption;
    const char* FileName;  // in the program folder
};

extern const std::span<const TVideoRow> PatternMakingVideos;
extern const std::span<const TVideoRow> GradingVideos;
extern const std::span<const TVideoRow> NestingVideos;
extern const std::span<const TVideoRow> PlottingVideos;
extern const std::span<const TVideoRow> CostingVideos;
