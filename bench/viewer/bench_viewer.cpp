// The inspect window's drawing: the time view of 65,536 and 1,048,576 complex
// points at 1920 x 1080, one phase-slider step (re-phase the kept spectrum
// of 131,072 bins and repaint), and the same step on 1,048,576 bins with the
// analysis the window runs after it (baseline fitted and subtracted, peaks,
// five integrals with their curves) and its marks painted. matplotlib_redraw.py draws the
// time view's picture (min..max per pixel column) in matplotlib for
// comparison; inspect_vs_peers.sh runs the two in turn.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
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

// Paints the view over the whole image.
void RenderInspectView(QImage& image, const orl::TraceList& traces, const orl::ViewState& v,
                       orl::RenderScratch& scratch) {
    QPainter p(&image);
    orl::RenderInspectView(p, image.rect(), traces, v, scratch);
}

// One phase-slider step as the window does it: re-phase the kept spectrum
// and paint the spectrum view (re) into `image`.
void PhaseAndRender(orl::InspectModel& model, const orl::dsp::Phase& phase, QImage& image,
                    const orl::ViewState& view, orl::RenderScratch& scratch) {
    model.SetPhase(phase);
    RenderInspectView(image, orl::SpectrumTraces(model.SpectrumArrays(), true, false), view, scratch);
}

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

orl::InspectModel& Model(std::size_t n) {
    static std::map<std::size_t, orl::InspectModel> models;
    auto it = models.find(n);
    if (it == models.end()) {
        orl::InspectModel& m = models[n];
        orl::io::Acquisition data;
        data.values = Values(n);
        data.sourcePath = "bench";
        m.SetAcquisition(std::move(data));
        m.SetPairs(true);
        m.SetDwell(50e-6);
        m.Update();
        return m;
    }
    return it->second;
}

void BM_TimeViewRedraw(benchmark::State& state) {
    const orl::InspectModel& model = Model(std::size_t(state.range(0)));
    const orl::TraceList traces = orl::TimeTraces(model.TimeArrays(), true, true, false);
    orl::ViewState view;
    orl::FitView(traces, view);
    QImage image(1920, 1080, QImage::Format_RGB32);
    orl::RenderScratch scratch;
    for (auto _ : state) {
        RenderInspectView(image, traces, view, scratch);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PhaseSliderStep(benchmark::State& state) {
    orl::InspectModel& model = Model(65536);
    orl::dsp::ProcessingParams p;
    p.zeroFillFactor = 2;  // 131,072 bins
    model.SetProcessing(p);
    model.UpdateSpectrum();
    orl::ViewState view;
    view.axis = orl::XAxisKind::FrequencyHz;
    orl::FitView(orl::SpectrumTraces(model.SpectrumArrays(), true, false), view);
    QImage image(1920, 1080, QImage::Format_RGB32);
    orl::RenderScratch scratch;
    double ph0 = 0;
    for (auto _ : state) {
        ph0 += 1.0;
        PhaseAndRender(model, orl::dsp::Phase{ph0, 0.0}, image, view, scratch);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Arg 0: the step alone; 1: with the analysis and its marks.
void BM_PhaseStepAnalysed(benchmark::State& state) {
    const bool analysed = state.range(0) != 0;
    orl::InspectModel& model = Model(524288);
    orl::dsp::ProcessingParams p;
    p.zeroFillFactor = 2;  // 1,048,576 bins
    model.SetProcessing(p);
    model.UpdateSpectrum();
    orl::ViewState view;
    view.axis = orl::XAxisKind::Ppm;
    view.mhz = 400.0;
    orl::FitView(orl::SpectrumTraces(model.SpectrumArrays(), true, false), view);
    orl::AnalysisState a;
    a.settings.baseline.method = orl::analysis::BaselineMethod::kPolynomial;
    a.settings.peaks.enabled = true;
    for (int i = 0; i < 5; ++i) a.settings.integrals.regions.push_back({3.0 - i * 0.5, 2.8 - i * 0.5});
    QImage image(1920, 1080, QImage::Format_RGB32);
    orl::RenderScratch scratch;
    double ph0 = 0;
    for (auto _ : state) {
        ph0 += 1.0;
        model.SetPhase(orl::dsp::Phase{ph0, 0.0});
        orl::TraceList traces = orl::SpectrumTraces(model.SpectrumArrays(), true, false);
        QPainter painter(&image);
        if (analysed) {
            const orl::analysis::SpectrumAxis axis = orl::AxisOf(model.SpectrumArrays(), view.mhz, 0.0);
            const orl::analysis::AnalysisResult r = orl::analysis::Analyse(model.SpectrumArrays().re, axis, a.settings);
            if (!r.corrected.empty()) traces.front().y = r.corrected;
            const orl::Overlay overlay = orl::MakeOverlay(r, axis, a, {}, -1);
            orl::RenderInspectView(painter, image.rect(), traces, view, scratch, overlay);
        } else {
            orl::RenderInspectView(painter, image.rect(), traces, view, scratch);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_TimeViewRedraw)->Arg(65536)->Arg(1048576)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaseSliderStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaseStepAnalysed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
