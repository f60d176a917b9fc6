// One phase-slider step on a spectrum of 1,048,576 bins with the analysis
// the inspect window runs after it and its marks painted at 1920 x 1080:
// re-phase, Analyse (arg 0: no analysis; 1: a polynomial baseline of order 3
// on the automatic regions; 2: the smooth baseline; both subtracted, with
// the peaks, the S/N and five integrals with their curves), the marks made
// and painted. The same step as bench/viewer's BM_PhaseStepAnalysed, with
// the smooth baseline beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <QImage>
#include <QPainter>

#include "analysis/spectrumanalysis.h"
#include "inspect/inspectanalysis.h"
#include "inspect/inspectmodel.h"
#include "inspect/inspecttraces.h"
#include "plotview/plotrender.h"
#include "qt_benchmark_main.h"

namespace {

// n complex points of a decaying cosine with noise, as raw values in file
// order (real, imaginary per line).
std::vector<double> Values(std::size_t n) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::vector<double> v(2 * n);
    const double dwell = 50e-6;
    for (std::size_t k = 0; k < n; ++k) {
        const double t = double(k) * dwell;
        const double a = std::exp(-t / 0.3);
        v[2 * k] = a * std::cos(2 * M_PI * 850.0 * t) + noise(rng);
        v[2 * k + 1] = a * std::sin(2 * M_PI * 850.0 * t) + noise(rng);
    }
    return v;
}

orl::InspectModel& Model() {
    static orl::InspectModel model;
    static const bool made = [] {
        orl::io::Acquisition data;
        data.values = Values(524288);
        data.sourcePath = "bench";
        model.SetAcquisition(std::move(data));
        model.SetPairs(true);
        model.SetDwell(50e-6);
        model.Update();
        orl::dsp::ProcessingParams p;
        p.zeroFillFactor = 2;  // 1,048,576 bins
        model.SetProcessing(p);
        model.UpdateSpectrum();
        return true;
    }();
    (void)made;
    return model;
}

void BM_PhaseStepAnalysed(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    orl::InspectModel& model = Model();
    orl::ViewState view;
    view.axis = orl::XAxisKind::Ppm;
    view.mhz = 400.0;
    orl::FitView(orl::SpectrumTraces(model.SpectrumArrays(), true, false), view);
    orl::AnalysisState a;
    a.settings.baseline.method = mode == 2 ? orl::analysis::BaselineMethod::kSmooth
                                           : orl::analysis::BaselineMethod::kPolynomial;
    a.settings.peaks.enabled = true;
    for (int i = 0; i < 5; ++i)
        a.settings.integrals.regions.push_back({3.0 - i * 0.5, 2.8 - i * 0.5});
    QImage image(1920, 1080, QImage::Format_RGB32);
    orl::RenderScratch scratch;
    double ph0 = 0;
    for (auto _ : state) {
        ph0 += 1.0;
        model.SetPhase(orl::dsp::Phase{ph0, 0.0});
        orl::TraceList traces = orl::SpectrumTraces(model.SpectrumArrays(), true, false);
        QPainter painter(&image);
        if (mode != 0) {
            const orl::analysis::SpectrumAxis axis =
                orl::AxisOf(model.SpectrumArrays(), view.mhz, 0.0);
            const orl::analysis::AnalysisResult r =
                orl::analysis::Analyse(model.SpectrumArrays().re, axis, a.settings);
            if (!r.corrected.empty()) traces.front().y = r.corrected;
            const orl::Overlay overlay = orl::MakeOverlay(r, axis, a, {}, -1);
            orl::RenderInspectView(painter, image.rect(), traces, view, scratch, overlay);
        } else {
            orl::RenderInspectView(painter, image.rect(), traces, view, scratch);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PhaseStepAnalysed)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
