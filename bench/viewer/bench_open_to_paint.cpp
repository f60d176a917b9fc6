// From a data file to its first picture in the inspect window: a Bruker
// experiment folder to its painted spectrum, and a large text file to its
// painted time view.
//
// From a Bruker experiment folder to its painted spectrum, as the inspect
// window goes when it opens one: io::Open reads acqus and fid, the model
// makes the FID and the spectrum (group delay and DC offset removed, zero
// fill x2, the automatic phase), the traces are laid out on the referenced
// ppm axis and painted into an image of the plot's size.
//
// The experiment is made up for the run: the parameters of
// tests/data/bruker/aspirin-1h/1 with TD raised to twice the points asked
// for, its FID followed by noise. ORLINDE_BENCH_BRUKER=FOLDER times a
// folder of one's own instead.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bruker_view.h"
#include "qt_benchmark_main.h"

#ifndef ORLINDE_SOURCE_DIR
#error "ORLINDE_SOURCE_DIR must name the source tree"
#endif

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// An experiment folder of `points` complex points under `dir`; its path.
std::string MakeExperiment(const QTemporaryDir& dir, std::size_t points) {
    const std::string source = std::string(ORLINDE_SOURCE_DIR) + "/tests/data/bruker/aspirin-1h/1";
    const std::string folder = dir.path().toStdString() + "/" + std::to_string(points);
    std::filesystem::create_directories(folder + "/pdata/1");
    const std::string td = std::to_string(2 * points);
    WriteAll(folder + "/acqus", std::regex_replace(ReadAll(source + "/acqus"), std::regex(R"(##\$TD= \d+)"),
                                                   "##$TD= " + td));
    WriteAll(folder + "/pdata/1/procs", ReadAll(source + "/pdata/1/procs"));
    // The real FID (int32, as acqus says), then noise of its tail's size.
    std::string fid = ReadAll(source + "/fid");
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 2000.0);
    while (fid.size() < 2 * points * sizeof(std::int32_t)) {
        const auto v = static_cast<std::int32_t>(noise(rng));
        fid.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    fid.resize(2 * points * sizeof(std::int32_t));
    WriteAll(folder + "/fid", fid);
    return folder;
}

void BM_OpenToPaintedSpectrum(benchmark::State& state) {
    QTemporaryDir dir;
    const char* own = std::getenv("ORLINDE_BENCH_BRUKER");
    const std::string folder =
        own && *own ? std::string(own) : MakeExperiment(dir, static_cast<std::size_t>(state.range(0)));
    QImage image(benchview::kPlotSize, QImage::Format_RGB32);
    std::size_t points = 0, bins = 0;
    for (auto _ : state) {
        orl::InspectModel model;
        model.SetAcquisition(orl::io::Open(folder));
        model.SetProcessing(orl::dsp::DefaultProcessing(model.Record().groupDelayPoints.value_or(0.0)));
        model.SetPhase(model.AutoPhase());
        orl::RenderScratch scratch;
        benchview::PaintSpectrum(model, image, scratch);
        benchmark::DoNotOptimize(image.constBits());
        points = model.Fid().size();
        bins = model.Spectrum().size();
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["bins"] = static_cast<double>(bins);
}

// 32 k and 64 k complex points (TD 65536 and 131072).
BENCHMARK(BM_OpenToPaintedSpectrum)->Arg(32768)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

// A two-column text file of `points` lines ("%.5e %.5e", about 25 bytes a
// line: 419 MB at 2^24), made once per size under the temporary folder.
std::string MakeTextFile(std::size_t points) {
    const std::string path = QDir::temp().filePath(QStringLiteral("orl_open_to_paint_%1.txt").arg(points)).toStdString();
    if (std::filesystem::exists(path)) return path;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (std::size_t k = 0; k < points; ++k) {
        const double a = 1000.0 * std::exp(-static_cast<double>(k) / static_cast<double>(points / 8 + 1));
        const double w = 0.01 * static_cast<double>(k);
        std::fprintf(f, "%.5e %.5e\n", a * std::cos(w) + noise(rng), a * std::sin(w) + noise(rng));
    }
    std::fclose(f);
    return path;
}

// From a large text file to its painted time view, as the inspect window
// first shows it: the file read, the FID and its magnitude made, re and im
// fitted and painted into an image of the plot's size.
void BM_OpenTextToPaintedTimeView(benchmark::State& state) {
    const std::string path = MakeTextFile(static_cast<std::size_t>(state.range(0)));
    QImage image(benchview::kPlotSize, QImage::Format_RGB32);
    for (auto _ : state) {
        orl::InspectModel model;
        model.SetAcquisition(orl::io::Open(path));
        model.Update();
        const orl::TraceList traces = orl::TimeTraces(model.TimeArrays(), true, true, false);
        orl::ViewState view;
        orl::FitView(traces, view);
        orl::RenderScratch scratch;
        QPainter p(&image);
        orl::RenderInspectView(p, image.rect(), traces, view, scratch);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// 2^20 and 2^24 points (26 MB and 419 MB of text).
BENCHMARK(BM_OpenTextToPaintedTimeView)
    ->Arg(1 << 20)
    ->Arg(1 << 24)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
