// The inspect window's drawing: the time view of 65,536 and 1,048,576 complex
// points at 1920 x 1080, one phase-slider step (re-phase the kept spectrum
// of 131,072 bins and repaint), the repaint of a spectrum of 1,048,576
// points with and without its marks (200 peaks, 20 integrals, a baseline of
// as many points, regions, the pivot), and a phase step on 1,048,576 bins
// with the analysis the window runs after it (a polynomial or smooth baseline fitted and
// subtracted, peaks, five integrals with their curves) and its marks
// painted; the overlay of 50 spectra of 65,536 points each with its own
// colour, scale and offset (the window's several data sets, stacked).
// matplotlib_redraw.py draws the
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

// Arg 0: the step alone; 1: with the analysis and its marks (a polynomial
// baseline of order 3 on the automatic regions); 2: the same with the smooth
// baseline.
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
    a.settings.baseline.method = state.range(0) == 2 ? orl::analysis::BaselineMethod::kSmooth
                                                     : orl::analysis::BaselineMethod::kPolynomial;
    a.settings.peaks.enabled = true;
    for (int i = 0; i < 5; ++i) a.settings.integrals.regions.push_back({3.0 - i * 0.5, 2.8 - i * 0.5});
    QImage image(1920, 1080, QImage::Format_RGB32);
    orl::RenderScratch scratch;
    orl::analysis::AnalysisResult r;
    double ph0 = 0;
    for (auto _ : state) {
        ph0 += 1.0;
        model.SetPhase(orl::dsp::Phase{ph0, 0.0});
        orl::TraceList traces = orl::SpectrumTraces(model.SpectrumArrays(), true, false);
        QPainter painter(&image);
        if (analysed) {
            const orl::analysis::SpectrumAxis axis = orl::AxisOf(model.SpectrumArrays(), view.mhz, 0.0);
            // Into the last result, as the window analyses.
            orl::analysis::Analyse(model.SpectrumArrays().re, axis, a.settings, r);
            if (!r.corrected.empty()) traces.front().y = r.corrected;
            const orl::Overlay overlay = orl::MakeOverlay(r, axis, a, {}, -1);
            orl::RenderInspectView(painter, image.rect(), traces, view, scratch, overlay);
        } else {
            orl::RenderInspectView(painter, image.rect(), traces, view, scratch);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

// A spectrum of n points with 200 lines, and its marks: a peak mark on
// every line, 20 integrals with running integrals over their regions, three
// regions, a fitted baseline over all points and the pivot.
struct MarkedSpectrum {
    std::vector<double> y, baseline;
    std::vector<std::vector<double>> running;
    orl::TraceList traces;
    orl::Overlay overlay;

    explicit MarkedSpectrum(std::size_t n) : y(n), baseline(n), running(20) {
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0.0, 0.002);
        std::vector<double> lines(200);
        for (std::size_t k = 0; k < lines.size(); ++k)
            lines[k] = 0.05 + 0.9 * double(k) / 200.0 + 0.001 * double(k % 3);
        const double width = 40.0 / double(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = double(i) / double(n);
            baseline[i] = 0.02 * std::sin(3 * t);
            y[i] = baseline[i] + noise(rng);
        }
        // Each line over its own neighbourhood: the sum costs n * 200 otherwise.
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const double height = 0.2 + 0.8 * double((k * 37) % 100) / 100.0;
            const std::size_t c = std::size_t(lines[k] * double(n));
            const std::size_t reach = std::size_t(200 * width * double(n));
            for (std::size_t i = c > reach ? c - reach : 0; i < std::min(n, c + reach); ++i) {
                const double u = (double(i) / double(n) - lines[k]) / width;
                y[i] += height / (1 + u * u);
            }
            overlay.peaks.push_back(
                {double(c), y[c], QString::number(double(c) * 0.01, 'f', 4), k % 10 == 0});
        }
        for (std::size_t g = 0; g < running.size(); ++g) {
            const std::size_t from = std::size_t(double(n) * (0.05 + 0.045 * double(g)));
            const std::size_t to = from + n / 50;
            double sum = 0;
            for (std::size_t i = from; i <= to; ++i) running[g].push_back(sum += y[i]);
            overlay.integrals.push_back({double(from), double(to), running[g], double(from), 1.0,
                                         QString::number(sum / 1000.0, 'f', 2), g == 4});
        }
        overlay.regions = {{0.0, double(n) * 0.04, orl::RegionKind::kBaseline},
                           {double(n) * 0.96, double(n), orl::RegionKind::kNoise},
                           {double(n) * 0.3, double(n) * 0.4, orl::RegionKind::kSignal}};
        overlay.baseline = baseline;
        overlay.pivotX = double(n) * 0.5;
        orl::Trace t;
        t.name = QStringLiteral("re");
        t.colour = orl::TraceColour(0);
        t.y = y;
        traces.push_back(t);
    }
};

// One repaint of the spectrum at 1920 x 1080 on its hertz axis: the
// argument says whether with its marks.
void BM_MarkedSpectrumRepaint(benchmark::State& state) {
    static const MarkedSpectrum spectrum(1048576);
    const bool marks = state.range(0) != 0;
    orl::ViewState view;
    view.axis = orl::XAxisKind::FrequencyHz;
    orl::FitView(spectrum.traces, view);
    QImage image(1920, 1080, QImage::Format_RGB32);
    orl::RenderScratch scratch;
    const orl::Overlay none;
    for (auto _ : state) {
        QPainter p(&image);
        orl::RenderInspectView(p, image.rect(), spectrum.traces, view, scratch,
                               marks ? spectrum.overlay : none);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(marks ? "200 peaks, 20 integrals, baseline" : "no marks");
}

// One repaint of 50 spectra of 65,536 points at 1920 x 1080, each with its
// colour, a scale and an offset (stacked by a fifth of the height), as the
// inspect window overlays its data sets.
void BM_OverlayRepaint(benchmark::State& state) {
    constexpr std::size_t kSets = 50, kPoints = 65536;
    static const std::vector<std::vector<double>> spectra = [] {
        std::vector<std::vector<double>> out(kSets, std::vector<double>(kPoints));
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0.0, 0.01);
        for (std::size_t s = 0; s < kSets; ++s)
            for (std::size_t k = 0; k < kPoints; ++k) {
                const double x = (double(k) - 20000.0 - 100.0 * double(s)) / 40.0;
                out[s][k] = 1.0 / (1.0 + x * x) + noise(rng);
            }
        return out;
    }();
    orl::TraceList traces;
    for (std::size_t s = 0; s < kSets; ++s) {
        orl::Trace t;
        t.name = QStringLiteral("set %1").arg(s);
        t.colour = QColor::fromHsv(int(s * 7 % 360), 200, 180);
        t.y = spectra[s];
        t.x0 = -5000.0;
        t.dx = 10000.0 / double(kPoints);
        t.yScale = 0.5 + 0.01 * double(s);
        t.yOffset = 0.2 * double(s);
        traces.push_back(t);
    }
    orl::ViewState view;
    view.axis = orl::XAxisKind::FrequencyHz;
    view.showLegend = false;
    orl::FitView(traces, view);
    QImage image(1920, 1080, QImage::Format_RGB32);
    orl::RenderScratch scratch;
    for (auto _ : state) {
        RenderInspectView(image, traces, view, scratch);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("50 x 65536 points");
}

BENCHMARK(BM_TimeViewRedraw)->Arg(65536)->Arg(1048576)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaseSliderStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaseStepAnalysed)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkedSpectrumRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
