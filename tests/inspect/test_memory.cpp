// What the inspect model keeps per point once it has shown a data set, and
// what the text reader needs while it reads, counted by a replaced operator
// new (bytes live and their peak) plus the FFT work memory the model reports
// (FFTW allocates that itself).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <unistd.h>
#include <string>
#include <vector>

#include "../common/counting_new.h"
#include "../common/sanitizer.h"
#include "core/openfile.h"
#include "dsp/processor.h"
#include "dsp/workcontrol.h"
#include "inspect/inspectmodel.h"
#include "io/acquisition.h"
#include "io/textreader.h"

using orltest::gLiveBytes;
using orltest::gPeakBytes;

namespace {

constexpr std::size_t kPoints = std::size_t{1} << 16;

std::vector<double> LineValues(std::size_t points) {
    std::vector<double> v(2 * points);
    for (std::size_t k = 0; k < points; ++k) {
        const double a = std::exp(-static_cast<double>(k) / 5000.0);
        v[2 * k] = a * std::cos(0.3 * static_cast<double>(k)) + 1e-3;
        v[2 * k + 1] = a * std::sin(0.3 * static_cast<double>(k));
    }
    return v;
}

// Bytes per complex point the model holds after its time view, and after the
// spectrum at zero fill x1 and x2: what it allocated, and the FFT work memory
// it reports. The spectrum costs 24 bytes a bin (the bins and their phased
// real part), 8 more while its magnitude is wanted.
TEST(ModelMemory, BytesKeptPerPointAfterEachView) {
    if (orltest::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator is not counted";
    const std::size_t base = gLiveBytes.load();
    {
        orl::InspectModel model;
        {
            orl::io::Acquisition a;
            a.values = LineValues(kPoints);
            a.dwellSeconds = 1e-4;
            model.SetAcquisition(std::move(a));
        }
        orl::dsp::ProcessingParams p;
        p.zeroFillFactor = 1;
        model.SetProcessing(p);
        const auto perPoint = [&] {
            return static_cast<double>(gLiveBytes.load() - base + model.FftBytesHeld()) / static_cast<double>(kPoints);
        };
        model.Update();
        // re and im of the FID and its magnitude: the values as read are not
        // kept beside them.
        EXPECT_LE(perPoint(), 24.5);
        model.UpdateSpectrum();
        // The bins and the phased real part; no FFT work array.
        EXPECT_LE(perPoint(), 24.5 + 24.0);
        EXPECT_EQ(model.FftBytesHeld(), 0u);
        p.zeroFillFactor = 2;
        model.SetProcessing(p);
        model.UpdateSpectrum();
        EXPECT_LE(perPoint(), 24.5 + 2 * 24.0);
        // The magnitude while it is wanted, and given back after.
        model.SetSpectrumMagnitudeWanted(true);
        EXPECT_LE(perPoint(), 24.5 + 2 * 32.0);
        EXPECT_GE(perPoint(), 24.0 + 2 * 32.0);
        model.SetSpectrumMagnitudeWanted(false);
        EXPECT_LE(perPoint(), 24.5 + 2 * 24.0);
        // The values as read come back from the FID.
        EXPECT_EQ(model.Values(), LineValues(kPoints));
    }
}

// A two-column text file of `lines` lines (a length that is no power of two,
// so a doubling vector would be well past its need), its path.
std::string WriteText(const std::string& name, std::size_t lines) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return {};
    for (std::size_t k = 0; k < lines; ++k)
        std::fprintf(f, "%.6e %.6e\n", std::cos(0.01 * static_cast<double>(k)), -1e-3 * static_cast<double>(k));
    std::fclose(f);
    return path;
}

// The reader keeps its values in one array grown to an estimate of what the
// file holds, so its peak (with its read block of 1 MiB) stays close to the
// data it returns.
TEST(TextReaderMemory, PeakWhileReadingStaysNearTheFinalData) {
    if (orltest::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator is not counted";
    const std::size_t lines = 1'000'003;
    const std::string path = WriteText("orl_test_memory_reader_" + std::to_string(::getpid()) + ".txt", lines);
    ASSERT_FALSE(path.empty());
    const std::size_t base = gLiveBytes.load();
    gPeakBytes = base;
    std::vector<double> values = orl::io::ReadTwoColumnFile(path);
    const std::size_t peak = gPeakBytes.load() - base;
    std::filesystem::remove(path);
    ASSERT_EQ(values.size(), 2 * lines);
    const std::size_t final = values.size() * sizeof(double);
    EXPECT_LE(static_cast<double>(peak), 1.2 * static_cast<double>(final)) << peak << " bytes at the peak";
    EXPECT_LE(static_cast<double>(values.capacity()), 1.05 * static_cast<double>(values.size()));
}

}  // namespace
