// The resampler that pictures drawn at a form's scale are made with.
#pragma once

#include <cstdint>
#include <vector>

namespace vcl {

// Resamples a width x height block of 0xAARRGGBB pixels, alpha being the
// coverage, to toWidth x toHeight. Each axis is filtered with a tent as wide
// as one output pixel or one input pixel, whichever is wider: bilinear when
// enlarging, an area-weighted average when shrinking. Colours are weighted
// by their coverage, so a pixel of no coverage (a bitmap's key colour)
// gives nothing of its colour to its neighbours, and the edge of what is
// covered comes out anti-aliased.
std::vector<uint32_t> ResamplePixels(const uint32_t* pixels, int width, int height, int toWidth,
                                     int toHeight);

}  // namespace vcl
