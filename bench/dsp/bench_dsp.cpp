// Speed of the inspect window's processing: the spectrum chain, a phase
// update and the column decimation. numpy_chain.py times the same chain in
// numpy for comparison.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "dsp/complexfid.h"
#include "plotview/decimator.h"
#include "dsp/fftplans.h"
#include "dsp/fftwisdom.h"
#include "dsp/phase.h"
#include "dsp/processor.h"

namespace {

using orl::dsp::ComplexFid;

// Two decaying lines plus noise, n points at 50 µs.
ComplexFid TestFid(std::size_t n) {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<double> re(n), im(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) * 5e-5;
        const double w = 2 * std::numbers::pi * t;
        re[k] = std::exp(-t / 0.3) * (std::cos(w * 1200) + 0.5 * std::cos(w * -3100)) + noise(rng);
        im[k] = std::exp(-t / 0.3) * (std::sin(w * 1200) + 0.5 * std::sin(w * -3100)) + noise(rng);
    }
    return ComplexFid(std::move(re), std::move(im), 5e-5);
}

// 65,536 points: offset removal, 2 Hz broadening, zero fill to 131,072, FFT,
// then the phase into real and imaginary arrays.
void BM_SpectrumChain(benchmark::State& state) {
    const ComplexFid fid = TestFid(65536);
    orl::dsp::SpectrumProcessor proc;
    orl::dsp::Spectrum s;
    std::vector<double> re, im;
    const orl::dsp::ProcessingParams p{true, 2.0, 2};
    proc.Run(fid, p, s);  // plans the FFT size outside the timing
    for (auto _ : state) {
        proc.Run(fid, p, s);
        orl::dsp::ApplyPhase(s, {30.0, -45.0}, re, im);
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
}
BENCHMARK(BM_SpectrumChain)->Unit(benchmark::kMicrosecond);

// A phase-slider step on 131,072 bins.
void BM_PhaseUpdate(benchmark::State& state) {
    orl::dsp::SpectrumProcessor proc;
    const orl::dsp::Spectrum s = proc.Run(TestFid(65536), {true, 2.0, 2});
    std::vector<double> re, im;
    double ph0 = 0;
    for (auto _ : state) {
        ph0 += 0.5;
        orl::dsp::ApplyPhase(s, {ph0, 20.0}, re, im);
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
}
BENCHMARK(BM_PhaseUpdate)->Unit(benchmark::kMicrosecond);

// The automatic phase of both orders on a 13C-like spectrum: 65,536 points of
// 30 narrow lines of either sign over 25 kHz, mis-phased, with noise.
void BM_AutoPhase13C(benchmark::State& state) {
    const std::size_t n = 65536;
    const double dwell = 4e-5;
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> hz(-12000.0, 12000.0), amp(0.3, 1.0);
    std::normal_distribution<double> noise(0.0, 0.005);
    std::vector<std::pair<double, double>> lines;
    for (int i = 0; i < 30; ++i) lines.emplace_back((i % 3 == 0 ? -1.0 : 1.0) * amp(rng), hz(rng));
    std::vector<double> re(n), im(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) * dwell;
        for (const auto& [a, f] : lines) {
            re[k] += a * std::exp(-t / 0.5) * std::cos(2 * std::numbers::pi * f * t);
            im[k] += a * std::exp(-t / 0.5) * std::sin(2 * std::numbers::pi * f * t);
        }
        re[k] += noise(rng);
        im[k] += noise(rng);
    }
    orl::dsp::SpectrumProcessor proc;
    const ComplexFid fid(std::move(re), std::move(im), dwell);
    const orl::dsp::Spectrum s = proc.Run(fid, {true, 1.0, 1});
    std::vector<std::complex<double>> bins = s.bins();
    orl::dsp::RotateInPlace(bins.data(), bins.size(), {70.0, 250.0});
    const orl::dsp::Spectrum mis(std::move(bins), dwell);
    for (auto _ : state) {
        const orl::dsp::Phase p = orl::dsp::AutoPhase(mis);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_AutoPhase13C)->Unit(benchmark::kMillisecond);

// The FFT alone on 131,072 points, as the plan cache runs it.
void BM_Fft(benchmark::State& state) {
    const std::size_t n = 131072;
    orl::dsp::FftPlanCache plans;
    std::complex<double>* buf = plans.Buffer(n);
    for (std::size_t k = 0; k < n; ++k) buf[k] = {std::cos(0.01 * k), std::sin(0.01 * k)};
    for (auto _ : state) {
        plans.Forward(n);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Fft)->Unit(benchmark::kMicrosecond);

// Why the cache plans with FFTW_ESTIMATE: the same transform planned with
// FFTW_ESTIMATE (0) or FFTW_MEASURE (1), straight through FFTW. The planning
// time is reported once as a counter.
void BM_FftPlanning(benchmark::State& state) {
    const bool measure = state.range(0) != 0;
    const int n = 131072;
    fftw_complex* buf = fftw_alloc_complex(n);
    const auto t0 = std::chrono::steady_clock::now();
    fftw_plan plan = fftw_plan_dft_1d(n, buf, buf, FFTW_FORWARD, measure ? FFTW_MEASURE : FFTW_ESTIMATE);
    const auto t1 = std::chrono::steady_clock::now();
    for (int k = 0; k < n; ++k) {
        buf[k][0] = std::cos(0.01 * k);
        buf[k][1] = std::sin(0.01 * k);
    }
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(buf);
    }
    fftw_destroy_plan(plan);
    fftw_free(buf);
    state.counters["plan_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    state.SetLabel(measure ? "measure" : "estimate");
}
BENCHMARK(BM_FftPlanning)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The chain of BM_SpectrumChain at a transform of 2^k points (a FID of half
// as many, zero fill x2) with FFTW's estimated plan (0) or the measured one
// (1) that the background planner makes. The measurement is not timed; its
// wisdom is forgotten afterwards, since estimated plans would use it too.
void BM_ChainPlans(benchmark::State& state) {
    const std::size_t n = std::size_t{1} << state.range(0);
    const bool measured = state.range(1) != 0;
    const ComplexFid fid = TestFid(n / 2);
    if (measured) orl::dsp::EnableMeasuredFft({{}, 1, {}});
    orl::dsp::SpectrumProcessor proc;
    orl::dsp::Spectrum s;
    std::vector<double> re, im;
    const orl::dsp::ProcessingParams p{true, 2.0, 2};
    proc.Run(fid, p, s);
    if (measured) {
        orl::dsp::WaitForFftPlanner();
        if (!orl::dsp::MeasuredFftReady(n)) state.SkipWithError("no measured plan");
    }
    for (auto _ : state) {
        proc.Run(fid, p, s);
        orl::dsp::ApplyPhase(s, {30.0, -45.0}, re, im);
        benchmark::DoNotOptimize(re.data());
    }
    if (measured) {
        orl::dsp::DisableMeasuredFft();
        const std::lock_guard<std::mutex> lock(orl::dsp::FftwPlannerLock());
        fftw_forget_wisdom();
    }
    state.SetLabel(measured ? "measured" : "estimate");
}
BENCHMARK(BM_ChainPlans)->ArgsProduct({{16, 20, 23}, {0, 1}})->Unit(benchmark::kMillisecond);

// 1,048,576 points onto 1,900 columns.
void BM_Decimate(benchmark::State& state) {
    std::mt19937 rng(2);
    std::normal_distribution<double> g;
    std::vector<double> y(1 << 20);
    for (double& v : y) v = g(rng);
    orl::plotview::ColumnDecimator dec;
    for (auto _ : state) {
        const auto& spans = dec.Fit(y.data(), 0, y.size() - 1, 1900);
        benchmark::DoNotOptimize(spans.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(y.size()));
}
BENCHMARK(BM_Decimate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
