// Pictures drawn with the layout of a scaled form: the ratio, the
// resampler, and each graphic's scaled pixels, made once and kept.
#include "scaling.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "graphics.h"

namespace vcl {

TScaleRatio TScaleRatio::Then(int m2, int d2) const {
    long long num = static_cast<long long>(m) * m2, den = static_cast<long long>(d) * d2;
    if (den < 0) num = -num, den = -den;
    const long long g = std::gcd(num, den);
    if (g > 1) num /= g, den /= g;
    return {static_cast<int>(num), static_cast<int>(den)};
}

namespace {
// The largest picture any graphic decodes (32 M pixels, 128 MB).
constexpr uint64_t kMaxScaledPixels = 32u * 1024 * 1024;
}  // namespace

void TGraphic::DrawScaled(TCanvas& canvas, int x, int y, TScaleRatio ratio) {
    if (ratio.Identity()) return Draw(canvas, x, y);
    const int width = ratio.Apply(Width()), height = ratio.Apply(Height());
    if (width <= 0 || height <= 0) return;
    if (!scaledValid_ || !(scaledRatio_ == ratio) || scaledTransparent_ != Transparent) {
        DropScaled();
        // Marked as made before it is: a picture that cannot be made is
        // reported once and then drawn as nothing, not failed on every
        // repaint.
        scaledRatio_ = ratio;
        scaledTransparent_ = Transparent;
        scaledValid_ = true;
        if (uint64_t(width) * uint64_t(height) > kMaxScaledPixels)
            throw EInvalidGraphic("Picture too large to draw at this scale");
        scaled_ = MakeScaled(width, height);
    }
    if (scaled_.size() == size_t(width) * height)
        canvas.BlendPixels(x, y, scaled_.data(), width, height, width);
}

namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// The taps of one output pixel: inputs first .. first + weights.size() - 1.
struct Taps {
    int first = 0;
    std::vector<int> weights;  // fixed point, summing to kWeightOne
};

std::vector<Taps> TentTaps(int from, int to) {
    const double step = double(from) / to;
    const double support = std::max(1.0, step);
    std::vector<Taps> taps(to);
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) * step;  // in input pixels
        const int lo = std::max(0, int(std::floor(centre - support)));
        const int hi = std::min(from - 1, int(std::ceil(centre + support)));
        std::vector<double> w;
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            const double v = std::max(0.0, 1.0 - std::abs(j + 0.5 - centre) / support);
            w.push_back(v);
            sum += v;
        }
        Taps& t = taps[i];
        t.first = lo;
        int total = 0;
        size_t largest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            // The nearest input always has weight, so sum > 0.
            const int fixed = int(std::lround(w[k] / sum * kWeightOne));
            t.weights.push_back(fixed);
            total += fixed;
            if (fixed > t.weights[largest]) largest = k;
        }
        t.weights[largest] += kWeightOne - total;  // exact unit gain
    }
    return taps;
}

uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

uint8_t Rounded(int acc) { return uint8_t(std::clamp((acc + kWeightOne / 2) >> kWeightBits, 0, 255)); }

// The pixels are handled as bytes, four to a pixel, whatever channel each
// byte is: every channel is filtered alike.
void FilterAcross(const uint8_t* in, int inWidth, uint8_t* out, int outWidth, int rows,
                  const std::vector<Taps>& taps) {
    for (int y = 0; y < rows; ++y) {
        const uint8_t* src = in + size_t(y) * inWidth * 4;
        uint8_t* dst = out + size_t(y) * outWidth * 4;
        for (int x = 0; x < outWidth; ++x) {
            const Taps& t = taps[x];
            int a0 = 0, a1 = 0, a2 = 0, a3 = 0;
            const uint8_t* p = src + size_t(t.first) * 4;
            for (int w : t.weights) {
                a0 += p[0] * w, a1 += p[1] * w, a2 += p[2] * w, a3 += p[3] * w;
                p += 4;
            }
            dst[x * 4] = Rounded(a0), dst[x * 4 + 1] = Rounded(a1);
            dst[x * 4 + 2] = Rounded(a2), dst[x * 4 + 3] = Rounded(a3);
        }
    }
}

// Row by row, each output byte summed over its taps' rows in one go.
void FilterDown(const uint8_t* in, int width, uint8_t* out, const std::vector<Taps>& taps) {
    const size_t rowBytes = size_t(width) * 4;
    std::vector<const uint8_t*> rows;
    for (size_t y = 0; y < taps.size(); ++y) {
        const Taps& t = taps[y];
        rows.clear();
        for (size_t k = 0; k < t.weights.size(); ++k) rows.push_back(in + (size_t(t.first) + k) * rowBytes);
        uint8_t* dst = out + y * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) {
            int sum = 0;
            for (size_t k = 0; k < rows.size(); ++k) sum += rows[k][i] * t.weights[k];
            dst[i] = Rounded(sum);
        }
    }
}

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
    std::vector<uint32_t> source(pixels, pixels + size_t(width) * height);
    for (uint32_t& p : source) p = Premultiply(p);
    // Across first, then down.
    std::vector<uint32_t> across(size_t(toWidth) * height);
    FilterAcross(reinterpret_cast<const uint8_t*>(source.data()), width,
                 reinterpret_cast<uint8_t*>(across.data()), toWidth, height, TentTaps(width, toWidth));
    std::vector<uint32_t> result(size_t(toWidth) * toHeight);
    FilterDown(reinterpret_cast<const uint8_t*>(across.data()), toWidth,
               reinterpret_cast<uint8_t*>(result.data()), TentTaps(height, toHeight));
    for (uint32_t& p : result) p = Unpremultiply(p);
    return result;
}

}  // namespace vcl
