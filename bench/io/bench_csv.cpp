// The spectrum CSV file written two ways: made whole as a string and then
// replaced in one piece, or streamed through a 1 MiB buffer. Both give the
// same bytes; the counters give the process's peak resident memory during a
// write above what it held before (peak_extra_MiB).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/files.h"
#include "io/csvwriter.h"

namespace {

const std::string& ScratchDir() {
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orl_bench_csv_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(ScratchDir()); });
        return tmpl;
    }();
    return dir;
}

orl::dsp::Spectrum NoisySpectrum(std::size_t n) {
    std::mt19937 rng(11);
    std::normal_distribution<double> g(0.0, 1e4);
    std::vector<std::complex<double>> bins(n);
    for (auto& b : bins) b = {g(rng), g(rng)};
    return orl::dsp::Spectrum(std::move(bins), 1.0 / 12019.2307692);
}

// "VmRSS" or "VmHWM" of this process, in KiB.
long StatusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
    return -1;
}

// Lets VmHWM start again from the current resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

template <bool kStreaming>
void BM_SpectrumCsvFile(benchmark::State& state) {
    const orl::dsp::Spectrum s = NoisySpectrum(std::size_t(1) << state.range(0));
    const orl::dsp::Phase phase{-37.5, 112.25};
    const orl::io::SpectrumCsvLayout layout{true, 600.13, 4.7, {}};
    const std::string path = ScratchDir() + "/spectrum.csv";
    long extra = 0;
    for (auto _ : state) {
        ResetPeak();
        const long before = StatusKiB("VmRSS:");
        int err = 0;
        if constexpr (kStreaming) {
            err = orl::ReplaceFileStreaming(path, 0644, [&](orl::ReplaceSink& sink) {
                orl::io::WriteSpectrumCsv(s, phase, layout,
                                          [&sink](std::string_view piece) { return sink.Write(piece) == 0; });
            });
        } else {
            err = orl::ReplaceFile(path, orl::io::SpectrumCsv(s, phase, layout), 0644);
        }
        if (err != 0) state.SkipWithError(std::strerror(err));
        extra = std::max(extra, StatusKiB("VmHWM:") - before);
    }
    state.counters["peak_extra_MiB"] = static_cast<double>(extra) / 1024.0;
    state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}

void BM_SpectrumCsvString(benchmark::State& state) { BM_SpectrumCsvFile<false>(state); }
void BM_SpectrumCsvStreaming(benchmark::State& state) { BM_SpectrumCsvFile<true>(state); }

BENCHMARK(BM_SpectrumCsvString)->Arg(20)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SpectrumCsvStreaming)->Arg(20)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
