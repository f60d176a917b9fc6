// Redrawing the plot (a fresh white bitmap and DrawFID) against a floor that
// only makes and fills the white bitmap of the same size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "plot/imagecanvas.h"
#include "plot/renderplot.h"
#include "qt_benchmark_main.h"

namespace {

// 8190 values of a decaying cosine with noise, as a load leaves them.
const orl::FIDDataSet& Fid8190() {
    static const orl::FIDDataSet ds = [] {
        orl::FIDDataSet d;
        d.FIDCount = 8190;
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
    }();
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

BENCHMARK(BM_WhiteBitmap)->Args({440, 300})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redraw)->Args({440, 300})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
