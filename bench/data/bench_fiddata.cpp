// Reader and writer of the FID data set against floors that only move the
// same bytes: the reader against a plain read loop converting the same
// numbers with std::from_chars, the writer against a plain write of the same
// number of bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/fiddata.h"
#include "data/fidreader.h"
#include "data/fidwriter.h"

namespace {

constexpr int kLines = 4095;
constexpr std::size_t kChunk = 64 * 1024;

const std::string& ScratchDir() {
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orl_bench_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(ScratchDir()); });
        return tmpl;
    }();
    return dir;
}

// A 4095-line data file of decaying, noisy values in the acquisition
// program's layout.
const std::string& DataFile() {
    static const std::string path = [] {
        const std::string p = ScratchDir() + "/fid.dat";
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 12.0);
        std::ofstream out(p, std::ios::binary);
        char line[96];
        for (int i = 0; i < kLines; ++i) {
            const double env = 1.5e4 * std::exp(-i / 900.0);
            const double re = env * std::cos(i * 0.37) + noise(rng);
            const double im = env * std::sin(i * 0.37) + noise(rng);
            const int n = std::snprintf(line, sizeof line, "  %.6E  %.4E\r\n", re, im);
            out.write(line, n);
        }
        return p;
    }();
    return path;
}

void BM_LoadFIDText(benchmark::State& state) {
    orl::FIDDataSet ds;
    ds.DataFileName = DataFile();
    for (auto _ : state) {
        orl::LoadFIDText(ds);
        benchmark::DoNotOptimize(ds.FIDNorm.data());
    }
    if (ds.FIDCount != 2 * kLines) state.SkipWithError("unexpected count");
    state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(DataFile()));
}
BENCHMARK(BM_LoadFIDText);

// Floor: the same read loop into a buffer, then every number converted.
void BM_LoadFloor(benchmark::State& state) {
    const std::size_t size = std::filesystem::file_size(DataFile());
    std::vector<char> text(size + kChunk);
    std::vector<double> values(orl::kFIDCapacity);
    for (auto _ : state) {
        const int fd = ::open(DataFile().c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t len = 0;
        for (ssize_t n; (n = ::read(fd, text.data() + len, kChunk)) > 0;) len += static_cast<std::size_t>(n);
        ::close(fd);
        const char* p = text.data();
        const char* const end = p + len;
        int count = 0;
        for (;;) {
            while (p < end && static_cast<unsigned char>(*p) <= 0x20) ++p;
            if (p == end) break;
            p = std::from_chars(p, end, values[count++]).ptr;
        }
        benchmark::DoNotOptimize(values.data());
        if (count != 2 * kLines) state.SkipWithError("unexpected count");
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_LoadFloor);

orl::FIDDataSet SaveSet() {
    orl::FIDDataSet ds;
    ds.DataFileName = DataFile();
    orl::LoadFIDText(ds);
    return ds;
}

constexpr std::size_t kSaveBytes = 2 * kLines * 49;

void BM_SaveFID1r(benchmark::State& state) {
    const orl::FIDDataSet ds = SaveSet();
    for (auto _ : state) orl::SaveFID1r(ds, 2e-05);
    state.SetBytesProcessed(state.iterations() * kSaveBytes);
}
BENCHMARK(BM_SaveFID1r);

// Floor: create or truncate a file in the same directory and write the same
// number of bytes with one call.
void BM_SaveFloor(benchmark::State& state) {
    const std::string path = ScratchDir() + "/floor.1r";
    const std::string bytes(kSaveBytes, 'x');
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kSaveBytes);
}
BENCHMARK(BM_SaveFloor);

// The same write made durable the way the writer does it: a new file,
// fsync, rename over the target.
void BM_SaveFloorDurable(benchmark::State& state) {
    const std::string path = ScratchDir() + "/floor.1r";
    const std::string tmp = ScratchDir() + "/.floor.1r.tmp";
    const std::string bytes(kSaveBytes, 'x');
    for (auto _ : state) {
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fsync(fd);
        ::close(fd);
        ::rename(tmp.c_str(), path.c_str());
    }
    state.SetBytesProcessed(state.iterations() * kSaveBytes);
}
BENCHMARK(BM_SaveFloorDurable);

}  // namespace

BENCHMARK_MAIN();
