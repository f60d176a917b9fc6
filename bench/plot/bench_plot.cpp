// Redrawing the plot (a fresh white bitmap and DrawFID) against a floor that
// only makes and fills the white bitmap of the same size; the PNG encoding of
// a drawn plot under each zlib setting, with its size.
#include <benchmark/benchmark.h>

#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "plot/imagecanvas.h"
#include "plot/pngfile.h"
#include "plot/renderplot.h"
#include "qt_benchmark_main.h"

namespace {

// `count` values of a decaying cosine with noise, as a load leaves them.
orl::FIDDataSet NoisyFid(int count) {
    orl::FIDDataSet d;
    d.FIDCount = std::uint16_t(count);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 15.0);
    std::vector<double> v(d.FIDCount);
    for (int i = 0; i < d.FIDCount; ++i) {
        const double t = i * 20e-6;
        v[i] = 1000.0 * std::exp(-t / 0.03) * std::cos(2 * M_PI * 850.0 * t) + noise(rng);
    }
    d.FIDMax = *std::max_element(v.begin(), v.end());
    d.FIDMin = *std::min_element(v.begin(), v.end());
    for (int i = 0; i < d.FIDCount; ++i) d.FIDNorm[i] = (d.FIDMax - v[i]) / (d.FIDMax - d.FIDMin);
    return d;
}

const orl::FIDDataSet& Fid8190() {
    static const orl::FIDDataSet ds = NoisyFid(8190);
    return ds;
}

void BM_WhiteBitmap(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    for (auto _ : state) {
        QImage img = orl::NewPlotImage(w - 2, h - 2);
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_Redraw(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const orl::FIDDataSet& ds = Fid8190();
    for (auto _ : state) {
        QImage img;
        orl::RenderPlot(img, ds, 20e-6, w, h, 96);
        benchmark::DoNotOptimize(img.constBits());
    }
}

// The batch's plot of a 4095-point FID in a frame of w x h.
QImage Plot4095(int w, int h) {
    static const orl::FIDDataSet ds = NoisyFid(4095);
    QImage img;
    orl::RenderPlot(img, ds, 20e-6, w, h, 96);
    return img;
}

// The number of distinct colours, or of distinct greys (r = g = b) only.
int DistinctColours(const QImage& img, bool greysOnly = false) {
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (!greysOnly || (qRed(c) == qGreen(c) && qGreen(c) == qBlue(c))) seen.insert(c);
        }
    return int(seen.size());
}

struct PngSetting {
    const char* name;
    orl::PngOptions options;
};

orl::PngOptions Rgb(int level, orl::PngStrategy s, orl::PngFilter f) {
    orl::PngOptions o;
    o.palette = false;
    o.rgbCompression = {level, s, f};
    return o;
}

orl::PngOptions Palette(int level, orl::PngStrategy s, orl::PngFilter f) {
    orl::PngOptions o;
    o.paletteCompression = {level, s, f};
    return o;
}

using S = orl::PngStrategy;
using F = orl::PngFilter;
const PngSetting kPngSettings[] = {
    {"rgb L1 default none", Rgb(1, S::Default, F::None)},
    {"rgb L1 rle none", Rgb(1, S::Rle, F::None)},
    {"rgb L1 rle up", Rgb(1, S::Rle, F::Up)},
    {"pal L1 default none", Palette(1, S::Default, F::None)},
    {"pal L2 default none", Palette(2, S::Default, F::None)},
    {"pal L3 default none", Palette(3, S::Default, F::None)},
    {"pal L4 default none", Palette(4, S::Default, F::None)},
    {"pal L6 default none", Palette(6, S::Default, F::None)},
    {"pal L9 default none", Palette(9, S::Default, F::None)},
    {"pal L1 rle none", Palette(1, S::Rle, F::None)},
    {"pal L6 rle none", Palette(6, S::Rle, F::None)},
    {"pal L1 huffman none", Palette(1, S::HuffmanOnly, F::None)},
    {"pal L1 filtered none", Palette(1, S::Filtered, F::None)},
    {"pal L1 default up", Palette(1, S::Default, F::Up)},
    {"pal L1 rle up", Palette(1, S::Rle, F::Up)},
    {"pal L1 rle sub", Palette(1, S::Rle, F::Sub)},
    {"pal L1 rle paeth", Palette(1, S::Rle, F::Paeth)},
    {"pal L2 default up", Palette(2, S::Default, F::Up)},
    {"pal L3 default up", Palette(3, S::Default, F::Up)},
    {"pal L1 filtered up", Palette(1, S::Filtered, F::Up)},
    {"rgb L1 default up", Rgb(1, S::Default, F::Up)},
    {"pal L1 default adaptive", Palette(1, S::Default, F::Adaptive)},
    {"pal L6 default adaptive", Palette(6, S::Default, F::Adaptive)},
    {"chosen (WritePlotPng)", orl::PngOptions{}},
};

// Encoding a plot (colour count and indexing included) under setting
// range(2); the PNG's size in the counter "bytes".
void BM_EncodePng(benchmark::State& state) {
    const QImage img = Plot4095(int(state.range(0)), int(state.range(1)));
    const PngSetting& setting = kPngSettings[state.range(2)];
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string png = orl::EncodePlotPng(img, setting.options);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.SetLabel(setting.name);
    state.counters["bytes"] = double(bytes);
    state.counters["colours"] = DistinctColours(img);
    state.counters["greys"] = DistinctColours(img, true);
}

// A plot of two colours (every pixel not white made black), written with a
// palette of 1 bit a pixel (range(2) 1) or 8 bits (0).
void BM_EncodeTwoColourPng(benchmark::State& state) {
    QImage img = Plot4095(int(state.range(0)), int(state.range(1)));
    for (int y = 0; y < img.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (line[x] != 0xFFFFFFFFu) line[x] = 0xFF000000u;
    }
    orl::PngOptions options;
    options.packPixels = state.range(2) != 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string png = orl::EncodePlotPng(img, options);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.SetLabel(options.packPixels ? "1 bit" : "8 bits");
    state.counters["bytes"] = double(bytes);
}

void PngArgs(benchmark::internal::Benchmark* b) {
    for (const auto& [w, h] : {std::pair{800, 600}, std::pair{440, 300}})
        for (int i = 0; i < int(std::size(kPngSettings)); ++i) b->Args({w, h, i});
}

BENCHMARK(BM_WhiteBitmap)->Args({440, 300})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw)->Args({440, 300})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodePng)->Apply(PngArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeTwoColourPng)
    ->ArgsProduct({{800}, {600}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
