// Speed of the analysis functions on a spectrum of 1,048,576 points (40
// Lorentzian lines over a cubic baseline and Gaussian noise): the baseline
// fits, the integral curve, peak picking, the noise and the baseline
// regions, and the whole analysis in one call (Analyse). numpy_analysis.py
// times the same steps in numpy and scipy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/baseline.h"
#include "analysis/integrals.h"
#include "analysis/noise.h"
#include "analysis/peaks.h"
#include "analysis/spectrumanalysis.h"
#include "dsp/complexfid.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "io/open.h"

namespace {

using namespace orl::analysis;

constexpr std::size_t kPoints = std::size_t{1} << 20;

// The lines and the noise, on a flat baseline (the peaks are picked on
// this, as on a corrected spectrum); the same as numpy_analysis.py's (other
// random numbers).
const std::vector<double>& FlatSpectrum() {
    static const std::vector<double> y = [] {
        std::vector<double> v(kPoints);
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0.0, 1.0);
        for (double& p : v) p = noise(rng);
        for (int k = 0; k < 40; ++k) {
            const double pos = 20000.0 + 25000.0 * k + 0.37 * k;
            const double g = 0.5 * (10.0 + 3.0 * (k % 10));
            const double height = 100.0 + 120.0 * (k % 7);
            const auto first = static_cast<std::size_t>(pos - 400 * g);
            const auto last = static_cast<std::size_t>(pos + 400 * g);
            for (std::size_t i = first; i < last; ++i) {
                const double d = static_cast<double>(i) - pos;
                v[i] += height * g * g / (d * d + g * g);
            }
        }
        return v;
    }();
    return y;
}

// The same over a cubic baseline, for the baseline fits.
const std::vector<double>& TestSpectrum() {
    static const std::vector<double> y = [] {
        std::vector<double> v = FlatSpectrum();
        const double n = static_cast<double>(kPoints);
        for (std::size_t i = 0; i < kPoints; ++i) {
            const double x = static_cast<double>(i) / n - 0.5;
            v[i] += 50 + x * (-80 + x * (120 + x * 300));
        }
        return v;
    }();
    return y;
}

const std::vector<Region>& TestRegions() {
    static const std::vector<Region> r = BaselineRegions(TestSpectrum());
    return r;
}

void BM_PolynomialBaseline(benchmark::State& state) {
    const std::vector<double>& y = TestSpectrum();
    const std::vector<Region>& regions = TestRegions();
    const int order = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<double> b = PolynomialBaseline(y, regions, order);
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_PolynomialBaseline)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_AlsBaseline(benchmark::State& state) {
    const std::vector<double>& y = TestSpectrum();
    for (auto _ : state) {
        std::vector<double> b = AlsBaseline(y);
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_AlsBaseline)->Unit(benchmark::kMillisecond);

// The running integral over the whole spectrum.
void BM_RunningIntegral(benchmark::State& state) {
    const std::vector<double>& y = TestSpectrum();
    for (auto _ : state) {
        std::vector<double> c = RunningIntegral(y, {10.0, -1e-5}, {0, kPoints});
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_RunningIntegral)->Unit(benchmark::kMillisecond);

// On the flat spectrum. Arg 0: the default threshold and prominence (5 and
// 3 noise sigmas, the noise measured); 1: the threshold and prominence
// given (5 and 3, no noise measured); 2: the defaults and a least
// separation of 20 points.
void BM_PickPeaks(benchmark::State& state) {
    const std::vector<double>& y = FlatSpectrum();
    PeakOptions o;
    if (state.range(0) == 1) {
        o.threshold = 5.0;
        o.minProminence = 3.0;
    }
    if (state.range(0) == 2) o.minSeparationPoints = 20;
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<Peak> p = PickPeaks(y, {0.0, 1.0}, o);
        found = p.size();
        benchmark::DoNotOptimize(p.data());
    }
    state.counters["peaks"] = static_cast<double>(found);
}
BENCHMARK(BM_PickPeaks)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_NoiseSigma(benchmark::State& state) {
    const std::vector<double>& y = TestSpectrum();
    for (auto _ : state) benchmark::DoNotOptimize(NoiseSigma(y));
}
BENCHMARK(BM_NoiseSigma)->Unit(benchmark::kMillisecond);

void BM_BaselineRegions(benchmark::State& state) {
    const std::vector<double>& y = TestSpectrum();
    for (auto _ : state) {
        std::vector<Region> r = BaselineRegions(y);
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_BaselineRegions)->Unit(benchmark::kMillisecond);

// The whole analysis as the inspect window runs it on the spectrum over the
// cubic baseline, on a 400 MHz ppm axis: arg 0 a polynomial of order 3 on
// the automatic regions, 1 the smooth baseline; both subtracted, with the
// peaks, the S/N and five integrals over lines of the spectrum.
void BM_Analyse(benchmark::State& state) {
    const std::vector<double>& y = TestSpectrum();
    SpectrumAxis axis;
    axis.dhz = 0.01;
    axis.hz0 = -0.5 * static_cast<double>(kPoints) * axis.dhz;
    axis.mhz = 400.0;
    axis.carrierPpm = 4.7;
    AnalysisSettings s;
    s.baseline.method = state.range(0) == 0 ? BaselineMethod::kPolynomial : BaselineMethod::kSmooth;
    s.baseline.order = 3;
    s.peaks.enabled = true;
    const orl::analysis::Axis unit = axis.UnitAxis();
    for (int k = 0; k < 5; ++k) {
        // Around lines 2, 10, 18, 26 and 34 (at 20000 + 25000 k points).
        const double centre = 20000.0 + 25000.0 * (2 + 8 * k);
        s.integrals.regions.push_back({unit.At(centre - 2000), unit.At(centre + 2000)});
    }
    std::size_t peaks = 0;
    for (auto _ : state) {
        AnalysisResult r = Analyse(y, axis, s);
        peaks = r.peaks.size();
        benchmark::DoNotOptimize(r.corrected.data());
    }
    state.counters["peaks"] = static_cast<double>(peaks);
}
BENCHMARK(BM_Analyse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The automatic processing and analysis of a real 13C in one call: the
// committed caryophyllene 13C (tests/data/bruker/caryophyllene-13c/11, 32 k
// complex points) read once, its spectrum made as `orlinde-batch --process
// auto` makes it (group delay and DC offset removed, zero fill x2: 65,536
// points) once; timed: the automatic phase of both orders, the phased real
// part, and the analysis with the baseline subtracted (arg 0: polynomial of
// order 3 on the automatic regions, 1: the smooth baseline) and the peaks
// picked.
void BM_AutoProcess13C(benchmark::State& state) {
    orl::io::Acquisition record;
    try {
        record = orl::io::Open(ORLINDE_SOURCE_DIR "/tests/data/bruker/caryophyllene-13c/11");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const orl::dsp::ComplexFid fid =
        orl::dsp::ComplexFid::FromValues(record.values, record.layout, record.dwellSeconds);
    orl::dsp::SpectrumProcessor proc;
    const orl::dsp::Spectrum spectrum =
        proc.Run(fid, orl::dsp::DefaultProcessing(record.groupDelayPoints.value_or(0.0)));
    SpectrumAxis axis;
    axis.hz0 = spectrum.FrequencyOf(0);
    axis.dhz = spectrum.BinWidthHz();
    axis.mhz = orl::io::ReferenceMHz(record);
    axis.carrierPpm = record.carrierPpm.value_or(0.0);
    AnalysisSettings s;
    s.baseline.method = state.range(0) == 0 ? BaselineMethod::kPolynomial : BaselineMethod::kSmooth;
    s.baseline.order = 3;
    s.peaks.enabled = true;
    std::vector<double> re, im;
    std::size_t peaks = 0;
    for (auto _ : state) {
        const orl::dsp::Phase phase = orl::dsp::AutoPhase(spectrum);
        orl::dsp::ApplyPhase(spectrum, phase, re, im);
        AnalysisResult r = Analyse(re, axis, s);
        peaks = r.peaks.size();
        benchmark::DoNotOptimize(r.corrected.data());
    }
    state.counters["points"] = static_cast<double>(spectrum.bins().size());
    state.counters["peaks"] = static_cast<double>(peaks);
}
BENCHMARK(BM_AutoProcess13C)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
