// What the inspect window's model holds per point, what the text reader
// needs while it reads, and the time from a text file to its painted time
// view. A measuring program, not a Google Benchmark: it prints tables.
//
//   bench_memory model [LOG2...]   bytes per point after the time view and
//                                  after the spectrum (zero fill x1, x2; x1
//                                  with its magnitude shown)
//   bench_memory reader LOG2       peak while reading a two-column text file
//                                  of 2^LOG2 points against its final data
//   bench_memory paint LOG2        open -> time view painted, with the time
//                                  of each step
//   bench_memory phase [LOG2...]   one phase step of the spectrum at zero
//                                  fill x1: the model's (real part alone)
//                                  against phasing both parts in place
//
// Memory is counted by a replaced operator new (live bytes and their peak)
// plus the FFT work memory the model reports (FFTW allocates it itself).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "../../tests/common/counting_new.h"
#include "dsp/phase.h"
#include "dsp/processor.h"
#include "inspect/inspectmodel.h"
#include "inspect/inspecttraces.h"
#include "io/open.h"
#include "io/textreader.h"
#include "plotview/plotrender.h"

using orltest::gLiveBytes;
using orltest::gPeakBytes;

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Values of n complex points: a decaying line and noise.
std::vector<double> Values(std::size_t n) {
    std::vector<double> v(2 * n);
    std::uint64_t s = 88172645463325252ull;
    for (std::size_t k = 0; k < n; ++k) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        const double noise = static_cast<double>(s % 20001) * 1e-4 - 1.0;
        const double a = std::exp(-static_cast<double>(k) / static_cast<double>(n / 8 + 1));
        v[2 * k] = 1000.0 * a * std::cos(0.01 * static_cast<double>(k)) + noise;
        v[2 * k + 1] = 1000.0 * a * std::sin(0.01 * static_cast<double>(k)) - noise;
    }
    return v;
}

std::string TextFile(int log2) {
    const std::string path = "/tmp/orl_bench_memory_" + std::to_string(log2) + ".txt";
    const std::size_t n = std::size_t{1} << log2;
    if (std::filesystem::exists(path)) return path;
    const std::vector<double> v = Values(n);
    std::FILE* f = std::fopen(path.c_str(), "w");
    for (std::size_t k = 0; k < n; ++k) std::fprintf(f, "%.5e %.5e\n", v[2 * k], v[2 * k + 1]);
    std::fclose(f);
    return path;
}

double PerPoint(std::size_t bytes, std::size_t n) { return static_cast<double>(bytes) / static_cast<double>(n); }

// A data set of n complex points in `model`, processed at zero fill x1.
void Load(orl::InspectModel& model, std::size_t n) {
    orl::io::Acquisition a;
    a.values = Values(n);
    a.dwellSeconds = 1e-4;
    model.SetAcquisition(std::move(a));
    orl::dsp::ProcessingParams p;
    p.zeroFillFactor = 1;
    model.SetProcessing(p);
}

void Model(const std::vector<int>& logs) {
    std::printf("| points | time view B/pt | + spectrum zf x1 B/pt | + spectrum zf x2 B/pt "
                "| peak zf x1 B/pt | zf x1 with magnitude shown B/pt |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const int lg : logs) {
        const std::size_t n = std::size_t{1} << lg;
        double perTime = 0, perZf1 = 0, perZf2 = 0, peak1 = 0, perAbs1 = 0;
        {
            const std::size_t base = gLiveBytes.load();
            orl::InspectModel model;
            Load(model, n);
            orl::dsp::ProcessingParams p;
            p.zeroFillFactor = 1;
            model.Update();
            perTime = PerPoint(gLiveBytes.load() - base + model.FftBytesHeld(), n);
            gPeakBytes = gLiveBytes.load();
            model.UpdateSpectrum();
            peak1 = PerPoint(gPeakBytes.load() - base, n);
            perZf1 = PerPoint(gLiveBytes.load() - base + model.FftBytesHeld(), n);
            model.SetSpectrumMagnitudeWanted(true);
            perAbs1 = PerPoint(gLiveBytes.load() - base + model.FftBytesHeld(), n);
            model.SetSpectrumMagnitudeWanted(false);
            p.zeroFillFactor = 2;
            model.SetProcessing(p);
            model.UpdateSpectrum();
            perZf2 = PerPoint(gLiveBytes.load() - base + model.FftBytesHeld(), n);
        }
        std::printf("| 2^%d | %.1f | %.1f | %.1f | %.1f | %.1f |\n", lg, perTime, perZf1, perZf2,
                    peak1, perAbs1);
    }
}

// The median of `runs` timings of f().
template <class F>
double MedianSeconds(int runs, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = Clock::now();
        f(i);
        t.push_back(Seconds(a, Clock::now()));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void PhaseStep(const std::vector<int>& logs) {
    std::printf("| points | model SetPhase (re) ms | re and im in place ms |\n|---|---|---|\n");
    for (const int lg : logs) {
        const std::size_t n = std::size_t{1} << lg;
        orl::InspectModel model;
        Load(model, n);
        model.UpdateSpectrum();
        const auto phase = [](int i) { return orl::dsp::Phase{0.5 * i, 10.0 - 0.25 * i}; };
        const double own = MedianSeconds(21, [&](int i) { model.SetPhase(phase(i)); });
        std::vector<double> re(n), im(n);
        const double both = MedianSeconds(
            21, [&](int i) { orl::dsp::ApplyPhase(model.Spectrum(), phase(i), re, im); });
        std::printf("| 2^%d | %.2f | %.2f |\n", lg, own * 1e3, both * 1e3);
    }
}

void Reader(int lg) {
    const std::string path = TextFile(lg);
    const std::size_t base = gLiveBytes.load();
    gPeakBytes = base;
    const auto t0 = Clock::now();
    std::vector<double> v = orl::io::ReadTwoColumnFile(path);
    const auto t1 = Clock::now();
    const std::size_t peak = gPeakBytes.load() - base;
    const std::size_t final = v.size() * sizeof(double);
    std::printf("| 2^%d | %.1f MB file | final %.1f MB (capacity %.1f MB) | peak %.1f MB | peak/final %.3f | %.2f s |\n",
                lg, static_cast<double>(std::filesystem::file_size(path)) / 1e6, static_cast<double>(final) / 1e6,
                static_cast<double>(v.capacity() * sizeof(double)) / 1e6, static_cast<double>(peak) / 1e6,
                static_cast<double>(peak) / static_cast<double>(final), Seconds(t0, t1));
}

void Paint(int lg) {
    // Wall time and this process's CPU time of each step (the CPU time does
    // not count the waits of a machine shared with other work).
    const std::string path = TextFile(lg);
    QImage image(QSize(760, 560), QImage::Format_RGB32);
    std::vector<Clock::time_point> wall{Clock::now()};
    std::vector<std::clock_t> cpu{std::clock()};
    const auto mark = [&] {
        wall.push_back(Clock::now());
        cpu.push_back(std::clock());
    };
    orl::io::Acquisition record = orl::io::Open(path);
    mark();
    orl::InspectModel model;
    model.SetAcquisition(std::move(record));
    model.Update();
    mark();
    const orl::TraceList traces = orl::TimeTraces(model.TimeArrays(), true, true, false);
    orl::ViewState view;
    orl::FitView(traces, view);
    orl::RenderScratch scratch;
    {
        QPainter p(&image);
        orl::RenderInspectView(p, image.rect(), traces, view, scratch);
    }
    mark();
    const auto c = [&](std::size_t a, std::size_t b) { return static_cast<double>(cpu[b] - cpu[a]) / CLOCKS_PER_SEC; };
    std::printf("| 2^%d | read %.2f s (cpu %.2f) | FID %.2f s (cpu %.2f) | fit+paint %.2f s (cpu %.2f) | total %.2f s "
                "(cpu %.2f) |\n",
                lg, Seconds(wall[0], wall[1]), c(0, 1), Seconds(wall[1], wall[2]), c(1, 2), Seconds(wall[2], wall[3]),
                c(2, 3), Seconds(wall[0], wall[3]), c(0, 3));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "model";
    std::vector<int> logs;
    for (int i = 2; i < argc; ++i) logs.push_back(std::atoi(argv[i]));
    if (what == "model") {
        if (logs.empty()) logs = {16, 18, 20, 22, 24};
        Model(logs);
    } else if (what == "reader") {
        for (const int lg : logs.empty() ? std::vector<int>{24} : logs) Reader(lg);
    } else if (what == "phase") {
        if (logs.empty()) logs = {16, 20, 24};
        PhaseStep(logs);
    } else if (what == "paint") {
        for (const int lg : logs.empty() ? std::vector<int>{24} : logs) Paint(lg);
    } else {
        std::fprintf(stderr, "usage: bench_memory model|reader|paint|phase [LOG2...]\n");
        return 2;
    }
    return 0;
}
