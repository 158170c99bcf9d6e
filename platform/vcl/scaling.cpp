// Pictures drawn with the layout of a scaled form: the ratio, the
// resampler, and each graphic's scaled pixels, made once and kept.
#include "scaling.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics.h"

namespace vcl {

TScaleRatio TScaleRatio::Then(int m2, int d2) const {
    long long num = static_cast<long long>(m) * m2, den = static_cast<long long>(d) * d2;
    if (den < 0) num = -num, den = -den;
    const long long g = std::gcd(num, den);
    if (g > 1) num /= g, den /= g;
    return {static_cast<int>(num), static_cast<int>(den)};
}

void TGraphic::DrawScaled(TCanvas& canvas, int x, int y, TScaleRatio ratio) {
    if (ratio.Identity()) return Draw(canvas, x, y);
    const int width = ratio.Apply(Width()), height = ratio.Apply(Height());
    if (width <= 0 || height <= 0) return;
    if (!HasScaled(ratio)) {
        DropScaled();
        // Marked as made before it is: a picture that cannot be made is
        // reported once and then drawn as nothing, not failed on every
        // repaint.
        scaledRatio_ = ratio;
        scaledTransparent_ = Transparent;
        scaledValid_ = true;
        if (uint64_t(width) * uint64_t(height) > kMaxPicturePixels)
            throw EInvalidGraphic("Picture too large to draw at this scale");
        scaled_ = MakeScaled(width, height);
    }
    if (scaled_.size() == size_t(width) * height)
        canvas.BlendPixels(x, y, scaled_.data(), width, height, width);
}

namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// The filter of one axis: output i takes inputs first[i] .. first[i] +
// count - 1 with weights[i * count ..], fixed point summing to kWeightOne,
// none negative. Every output has the same number of taps (zero weights
// pad the short ones), so the inner loops have one shape throughout.
struct Filter {
    int count = 0;
    std::vector<int> first;
    std::vector<uint32_t> weights;
};

// The tent's taps of output i, inputs *lo onward, with the zero weights at
// either end left out.
std::vector<double> TentTaps(int from, double step, int i, int* lo) {
    const double support = std::max(1.0, step);
    const double centre = (i + 0.5) * step;  // in input pixels
    int first = std::max(0, int(std::floor(centre - support)));
    const int last = std::min(from - 1, int(std::ceil(centre + support)));
    std::vector<double> w;
    for (int j = first; j <= last; ++j) w.push_back(std::max(0.0, 1.0 - std::abs(j + 0.5 - centre) / support));
    while (w.size() > 1 && w.back() == 0) w.pop_back();
    size_t zeros = 0;
    while (zeros + 1 < w.size() && w[zeros] == 0) ++zeros;
    w.erase(w.begin(), w.begin() + zeros);
    *lo = first + int(zeros);
    return w;
}

Filter TentFilter(int from, int to) {
    const double step = double(from) / to;
    std::vector<std::vector<double>> taps(to);
    std::vector<int> lo(to);
    Filter f;
    for (int i = 0; i < to; ++i) {
        taps[i] = TentTaps(from, step, i, &lo[i]);
        f.count = std::max(f.count, int(taps[i].size()));
    }
    f.first.resize(to);
    f.weights.assign(size_t(to) * f.count, 0);
    for (int i = 0; i < to; ++i) {
        const std::vector<double>& w = taps[i];
        const double sum = std::accumulate(w.begin(), w.end(), 0.0);
        // The window moved left where it would run past the last input;
        // the taps it gains in front have no weight.
        const int first = std::min(lo[i], from - f.count);
        f.first[i] = first;
        uint32_t* out = &f.weights[size_t(i) * f.count + (lo[i] - first)];
        int total = 0;
        size_t largest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            // The nearest input always has weight, so sum > 0.
            out[k] = uint32_t(std::lround(w[k] / sum * kWeightOne));
            total += int(out[k]);
            if (out[k] > out[largest]) largest = k;
        }
        out[largest] += uint32_t(kWeightOne - total);  // exact unit gain
    }
    return f;
}

// The weights are applied two taps at a time where SSE2 is there (every
// x86-64): each pair of inputs is interleaved as 16-bit values and one
// multiply-add (pmaddwd) weighs and sums both for all four channels. The
// sums are exact in 32 bits either way (a channel times a weight, summed
// over taps, stays below 255 * kWeightOne), so both ways give the same
// bytes.
#if defined(__SSE2__)

// The sums of four channels rounded back to the bytes of one pixel each
// (the low pixel from lo, the next from hi).
__m128i PackedSums(__m128i lo, __m128i hi) {
    const __m128i half = _mm_set1_epi32(kWeightOne / 2);
    lo = _mm_srai_epi32(_mm_add_epi32(lo, half), kWeightBits);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, half), kWeightBits);
    const __m128i words = _mm_packs_epi32(lo, hi);
    return _mm_packus_epi16(words, words);
}

__m128i WeightPair(uint32_t w0, uint32_t w1) { return _mm_set1_epi32(int(w1 << 16 | w0)); }

void FilterAcross(const uint32_t* in, int inWidth, uint32_t* out, int outWidth, int rows, const Filter& f) {
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < rows; ++y) {
        const uint32_t* src = in + size_t(y) * inWidth;
        uint32_t* dst = out + size_t(y) * outWidth;
        const uint32_t* w = f.weights.data();
        for (int x = 0; x < outWidth; ++x, w += f.count) {
            const uint32_t* p = src + f.first[x];
            __m128i sum = zero;
            int k = 0;
            for (; k + 1 < f.count; k += 2) {
                // p[k]'s channels c0..c3 and p[k + 1]'s, as c0 c0' c1 c1' ...
                const __m128i two = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)), zero);
                const __m128i pairs = _mm_unpacklo_epi16(two, _mm_unpackhi_epi64(two, two));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(pairs, WeightPair(w[k], w[k + 1])));
            }
            if (k < f.count) {
                const __m128i one = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p[k])), zero);
                sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(one, zero), WeightPair(w[k], 0)));
            }
            dst[x] = uint32_t(_mm_cvtsi128_si32(PackedSums(sum, zero)));
        }
    }
}

// Two rows' bytes interleaved and weighed: the sums for the 16 bytes at a
// and b, four 32-bit sums for each group of four bytes.
struct Sums16 {
    __m128i s0, s1, s2, s3;
};
void AddRows(Sums16& s, __m128i a, __m128i b, __m128i weights) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
    s.s0 = _mm_add_epi32(s.s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), weights));
    s.s1 = _mm_add_epi32(s.s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), weights));
    s.s2 = _mm_add_epi32(s.s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), weights));
    s.s3 = _mm_add_epi32(s.s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), weights));
}

void FilterDown(const uint32_t* in, int width, uint32_t* out, int outHeight, const Filter& f) {
    const __m128i zero = _mm_setzero_si128();
    const uint32_t* w = f.weights.data();
    for (int y = 0; y < outHeight; ++y, w += f.count) {
        const uint32_t* rows = in + size_t(f.first[y]) * width;
        uint32_t* dst = out + size_t(y) * width;
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            Sums16 s{zero, zero, zero, zero};
            auto load = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + size_t(k) * width + x)); };
            int k = 0;
            for (; k + 1 < f.count; k += 2) AddRows(s, load(k), load(k + 1), WeightPair(w[k], w[k + 1]));
            if (k < f.count) AddRows(s, load(k), zero, WeightPair(w[k], 0));
            const __m128i lo = PackedSums(s.s0, s.s1), hi = PackedSums(s.s2, s.s3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_unpacklo_epi64(lo, hi));
        }
        for (; x < width; ++x) {
            __m128i sum = zero;
            for (int k = 0; k < f.count; ++k) {
                const __m128i one = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(rows[size_t(k) * width + x])), zero);
                sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(one, zero), WeightPair(w[k], 0)));
            }
            dst[x] = uint32_t(_mm_cvtsi128_si32(PackedSums(sum, zero)));
        }
    }
}

#else

// A pixel's four bytes as two 64-bit words of two 32-bit lanes each (bytes
// 0 and 2, bytes 1 and 3), so that one multiply weighs two channels.
constexpr uint64_t kLanes = 0x000000FF000000FFull;
uint64_t EvenBytes(uint32_t p) { return (p | uint64_t(p) << 16) & kLanes; }
uint64_t OddBytes(uint32_t p) { return (p >> 8 | uint64_t(p) << 8) & kLanes; }

// Each lane rounded back to a byte and the pixel put together again. With
// no weight negative and the weights summing to one, no lane passes 255.
uint32_t Packed(uint64_t even, uint64_t odd) {
    constexpr uint64_t half = uint64_t(kWeightOne / 2) * 0x0000000100000001ull;
    even = (even + half) >> kWeightBits;
    odd = (odd + half) >> kWeightBits;
    return uint32_t((even & 0xFF) | (odd & 0xFF) << 8 | (even >> 32 & 0xFF) << 16 | (odd >> 32 & 0xFF) << 24);
}

// The taps' pixels at p, p + stride, ... weighed and summed.
uint32_t Weighed(const uint32_t* p, size_t stride, const uint32_t* w, int count) {
    uint64_t even = 0, odd = 0;
    for (int k = 0; k < count; ++k) {
        even += EvenBytes(p[k * stride]) * w[k];
        odd += OddBytes(p[k * stride]) * w[k];
    }
    return Packed(even, odd);
}

void FilterAcross(const uint32_t* in, int inWidth, uint32_t* out, int outWidth, int rows, const Filter& f) {
    for (int y = 0; y < rows; ++y) {
        const uint32_t* src = in + size_t(y) * inWidth;
        uint32_t* dst = out + size_t(y) * outWidth;
        for (int x = 0; x < outWidth; ++x)
            dst[x] = Weighed(src + f.first[x], 1, &f.weights[size_t(x) * f.count], f.count);
    }
}

void FilterDown(const uint32_t* in, int width, uint32_t* out, int outHeight, const Filter& f) {
    for (int y = 0; y < outHeight; ++y) {
        const uint32_t* rows = in + size_t(f.first[y]) * width;
        uint32_t* dst = out + size_t(y) * width;
        for (int x = 0; x < width; ++x) dst[x] = Weighed(rows + x, size_t(width), &f.weights[size_t(y) * f.count], f.count);
    }
}

#endif

uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

uint32_t Premultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 255) return p;
    uint32_t q = a << 24;
    for (int shift = 0; shift <= 16; shift += 8) q |= (Channel(p, shift) * a + 127) / 255 << shift;
    return q;
}

uint32_t Unpremultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    uint32_t q = a << 24;
    for (int shift = 0; shift <= 16; shift += 8)
        q |= std::min<uint32_t>(255, (Channel(p, shift) * 255 + a / 2) / a) << shift;
    return q;
}

}  // namespace

std::vector<uint32_t> ResamplePixels(const uint32_t* pixels, int width, int height, int toWidth,
                                     int toHeight) {
    if (width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0) return {};
    const size_t count = size_t(width) * height;
    // A picture covered everywhere (every JPEG) is its own premultiplied
    // form, filtered where it lies, and comes out covered everywhere.
    const bool opaque = std::all_of(pixels, pixels + count, [](uint32_t p) { return p >> 24 == 255; });
    std::vector<uint32_t> premultiplied;
    if (!opaque) {
        premultiplied.resize(count);
        std::transform(pixels, pixels + count, premultiplied.begin(), Premultiply);
        pixels = premultiplied.data();
    }
    // Across first, then down; every pixel of the between stage is written.
    const std::unique_ptr<uint32_t[]> across(new uint32_t[size_t(toWidth) * height]);
    FilterAcross(pixels, width, across.get(), toWidth, height, TentFilter(width, toWidth));
    std::vector<uint32_t> result(size_t(toWidth) * toHeight);
    FilterDown(across.get(), toWidth, result.data(), toHeight, TentFilter(height, toHeight));
    if (!opaque)
        for (uint32_t& p : result) p = Unpremultiply(p);
    return result;
}

}  // namespace vcl
