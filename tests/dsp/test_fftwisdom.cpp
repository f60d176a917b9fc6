// FFTW wisdom files and the background planner of measured plans. FFTW's
// wisdom is one global state, so each test starts from none and ends with the
// planner stopped; wisdom is written only into the scratch directory.
#include <fftw3.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "../common/scratch_dir.h"
#include "dsp/fftplans.h"
#include "dsp/fftwisdom.h"

namespace {

using cplx = std::complex<double>;
using orl::dsp::WisdomLoad;

void ForgetWisdom() {
    const std::lock_guard<std::mutex> lock(orl::dsp::FftwPlannerLock());
    fftw_forget_wisdom();
}

// Whether FFTW has wisdom for the forward in-place transform of n points.
bool HasWisdom(std::size_t n) {
    const std::lock_guard<std::mutex> lock(orl::dsp::FftwPlannerLock());
    fftw_complex* data = fftw_alloc_complex(n);
    fftw_plan p = fftw_plan_dft_1d(static_cast<int>(n), data, data, FFTW_FORWARD, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (p) fftw_destroy_plan(p);
    fftw_free(data);
    return p != nullptr;
}

std::vector<cplx> Signal(std::size_t n) {
    std::vector<cplx> x(n);
    for (std::size_t k = 0; k < n; ++k) x[k] = {std::cos(0.001 * double(k * k)), std::sin(0.37 * double(k))};
    return x;
}

// The transform of `x` through a plan cache (whatever plan it uses).
std::vector<cplx> Transform(orl::dsp::FftPlanCache& cache, const std::vector<cplx>& x) {
    cplx* b = cache.Buffer(x.size());
    std::copy(x.begin(), x.end(), b);
    cache.Forward(x.size());
    return {b, b + x.size()};
}

// The straight sum, for a few bins.
void ExpectTransformOf(const std::vector<cplx>& x, const std::vector<cplx>& got) {
    const std::size_t n = x.size();
    for (std::size_t j : {std::size_t{0}, std::size_t{1}, n / 3, n - 1}) {
        cplx want = 0.0;
        for (std::size_t k = 0; k < n; ++k)
            want += x[k] * std::polar(1.0, -2.0 * std::numbers::pi * double((j * k) % n) / double(n));
        EXPECT_NEAR(std::abs(got[j] - want), 0.0, 1e-9 * double(n)) << "bin " << j << " of " << n;
    }
}

class FftWisdom : public orltest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        orl::dsp::DisableMeasuredFft();
        ForgetWisdom();
    }
    void TearDown() override {
        orl::dsp::DisableMeasuredFft();
        ForgetWisdom();
        TempDirTest::TearDown();
    }
};

TEST(FftWisdomFile, Location) {
    using orl::dsp::LocateFftWisdomFile;
    const std::optional<std::string> none;
    EXPECT_EQ(LocateFftWisdomFile("/c", "/home/u"), "/c/orlinde/fftw-wisdom");
    EXPECT_EQ(LocateFftWisdomFile("/c//", "/home/u"), "/c/orlinde/fftw-wisdom");
    EXPECT_EQ(LocateFftWisdomFile("/", "/home/u"), "/orlinde/fftw-wisdom");
    // A relative or empty XDG_CACHE_HOME does not count.
    EXPECT_EQ(LocateFftWisdomFile("rel", "/home/u"), "/home/u/.cache/orlinde/fftw-wisdom");
    EXPECT_EQ(LocateFftWisdomFile("", "/home/u/"), "/home/u/.cache/orlinde/fftw-wisdom");
    EXPECT_EQ(LocateFftWisdomFile(none, "/home/u"), "/home/u/.cache/orlinde/fftw-wisdom");
    EXPECT_EQ(LocateFftWisdomFile(none, "home"), "");
    EXPECT_EQ(LocateFftWisdomFile(none, none), "");
}

// Measured wisdom text of n points, made in a child so that this process
// keeps none.
std::string MeasuredWisdom(std::size_t n) {
    const std::string w = orl::dsp::MeasureFftInChild(n);
    EXPECT_FALSE(w.empty());
    return w;
}

TEST_F(FftWisdom, SavedWisdomLoadsInAPrivateDirectory) {
    ASSERT_TRUE(orl::dsp::ImportFftWisdom(MeasuredWisdom(512)));
    ASSERT_TRUE(HasWisdom(512));
    const std::string file = Path("cache/orlinde/fftw-wisdom");
    ASSERT_EQ(orl::dsp::SaveFftWisdom(file), 0);
    struct stat st {};
    ASSERT_EQ(::stat(Path("cache/orlinde").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ForgetWisdom();
    EXPECT_FALSE(HasWisdom(512));
    EXPECT_EQ(orl::dsp::LoadFftWisdom(file), WisdomLoad::kLoaded);
    EXPECT_TRUE(HasWisdom(512));
    // Saving again replaces the file whole.
    ASSERT_EQ(orl::dsp::SaveFftWisdom(file), 0);
    EXPECT_EQ(Listing(), "cache ");
}

// Files that are no wisdom, or that FFTW would choke on, are refused and
// leave FFTW's planner working.
TEST_F(FftWisdom, RefusesWhatIsNoWisdom) {
    const std::string good = MeasuredWisdom(1024);
    ASSERT_GT(good.size(), 100u);
    // A flags field changed by one character made FFTW 3.3.10 fail an
    // assertion (and abort) while importing.
    std::string badFlags = good;
    const std::size_t flags = badFlags.find(" #x", badFlags.find("_register"));
    ASSERT_NE(flags, std::string::npos);
    badFlags.insert(flags + 3, "fffff");
    ::mkfifo(Path("fifo").c_str(), 0600);
    std::filesystem::create_directory(Path("dir"));
    {
        std::ofstream big(Path("big"));
    }
    std::filesystem::resize_file(Path("big"), orl::dsp::kMaxWisdomBytes + 1);
    const struct {
        const char* name;
        std::string path;
        WisdomLoad want;
    } cases[] = {
        {"missing", Path("none"), WisdomLoad::kMissing},
        {"directory", Path("dir"), WisdomLoad::kUnreadable},
        {"fifo", Path("fifo"), WisdomLoad::kUnreadable},
        {"above 1 MiB", Path("big"), WisdomLoad::kTooLarge},
        {"empty", Write("empty", ""), WisdomLoad::kRejected},
        {"text", Write("text", "hello\n"), WisdomLoad::kRejected},
        {"truncated", Write("truncated", good.substr(0, good.size() / 2)), WisdomLoad::kRejected},
        {"NUL inside", Write("nul", good.substr(0, 40) + std::string(1, '\0') + good.substr(40)),
         WisdomLoad::kRejected},
        {"another FFTW", Write("other", "(fftw-3.3.10 fftw_wisdom #x1 #x2 #x3 #x4\n)\n"), WisdomLoad::kRejected},
        {"flags out of range", Write("flags", badFlags), WisdomLoad::kRejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orl::dsp::LoadFftWisdom(c.path), c.want);
        EXPECT_FALSE(HasWisdom(1024));
        orl::dsp::FftPlanCache cache;
        const std::vector<cplx> x = Signal(1024);
        ExpectTransformOf(x, Transform(cache, x));
    }
    // And the good text still loads after all that.
    EXPECT_EQ(orl::dsp::LoadFftWisdom(Write("good", good)), WisdomLoad::kLoaded);
    EXPECT_TRUE(HasWisdom(1024));
}

// Changed characters anywhere in a wisdom text: refused or taken, never the
// end of this process, and planning goes on.
TEST_F(FftWisdom, DamagedWisdomNeverStopsThePlanner) {
    const std::string good = MeasuredWisdom(256);
    const std::vector<cplx> x = Signal(256);
    unsigned seed = 7;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    for (int round = 0; round < 40; ++round) {
        std::string t = good;
        for (int m = 0; m < 3; ++m) t[next() % t.size()] = "0123456789abcdefx#() _"[next() % 22];
        orl::dsp::ImportFftWisdom(t);
        orl::dsp::FftPlanCache cache;
        ExpectTransformOf(x, Transform(cache, x));
        ForgetWisdom();
    }
}

// A measurement that blocks until the test lets it go.
struct BlockingMeasure {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::size_t> asked;
    bool released = false;
    std::string wisdom;

    std::string operator()(std::size_t n) {
        std::unique_lock<std::mutex> lock(m);
        asked.push_back(n);
        cv.notify_all();
        cv.wait(lock, [this] { return released; });
        return wisdom;
    }
    void WaitAsked(std::size_t count) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return asked.size() >= count; });
    }
    void Release() {
        const std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    }
};

TEST_F(FftWisdom, TransformsNeverWaitForAMeasurement) {
    constexpr std::size_t n = 4096;
    const std::vector<cplx> x = Signal(n);
    orl::dsp::FftPlanCache estimated;
    const std::vector<cplx> byEstimate = Transform(estimated, x);

    BlockingMeasure fake;
    fake.wisdom = MeasuredWisdom(n);
    orl::dsp::EnableMeasuredFft({{}, 2048, [&fake](std::size_t size) { return fake(size); }});
    orl::dsp::FftPlanCache cache;
    // The first transform of a large size runs with the estimate plan and
    // asks for a measurement.
    EXPECT_EQ(Transform(cache, x), byEstimate);
    fake.WaitAsked(1);
    EXPECT_EQ(fake.asked, std::vector<std::size_t>{n});
    // While it measures, the planner is free: a new size is planned and
    // transformed here without waiting, and the old size keeps its plan.
    const bool free = orl::dsp::FftwPlannerLock().try_lock();
    if (free)
        orl::dsp::FftwPlannerLock().unlock();
    else
        fake.Release();  // else the planner could not be stopped
    ASSERT_TRUE(free) << "the planner lock is held while measuring";
    orl::dsp::FftPlanCache other;
    const std::vector<cplx> small = Signal(1000);
    ExpectTransformOf(small, Transform(other, small));
    EXPECT_EQ(Transform(cache, x), byEstimate);
    EXPECT_FALSE(orl::dsp::MeasuredFftReady(n));

    fake.Release();
    orl::dsp::WaitForFftPlanner();
    ASSERT_TRUE(orl::dsp::MeasuredFftReady(n));
    // Later transforms of that size, in the cache that had planned it
    // before, run the measured plan.
    std::vector<cplx> byMeasured = x;
    ASSERT_TRUE(orl::dsp::ExecuteMeasuredFft(n, byMeasured.data()));
    EXPECT_EQ(Transform(cache, x), byMeasured);
    ExpectTransformOf(x, byMeasured);
    // So do transforms on the caller's own array (the spectrum chain's).
    orl::dsp::FftPlanCache own;
    std::vector<cplx> y = x;
    own.ForwardOn(y.data(), n);
    EXPECT_EQ(y, byMeasured);
}

TEST_F(FftWisdom, MeasuresEachLargeSizeOnce) {
    BlockingMeasure fake;
    fake.Release();
    // Without EnableMeasuredFft nothing is measured.
    orl::dsp::RequestMeasuredFft(4096);
    orl::dsp::WaitForFftPlanner();
    orl::dsp::EnableMeasuredFft({{}, 2048, [&fake](std::size_t size) { return fake(size); }});
    for (std::size_t size : {1024, 4096, 2048, 4096, 2048, 8}) orl::dsp::RequestMeasuredFft(size);
    orl::dsp::WaitForFftPlanner();
    EXPECT_EQ(fake.asked, (std::vector<std::size_t>{4096, 2048}));
    // The fake gave no wisdom: no measured plan, the estimate plan stays.
    EXPECT_FALSE(orl::dsp::MeasuredFftReady(4096));
    std::vector<cplx> x = Signal(4096);
    EXPECT_FALSE(orl::dsp::ExecuteMeasuredFft(4096, x.data()));
    EXPECT_EQ(x, Signal(4096));
    // A transform on the caller's own array asks for its size as well.
    orl::dsp::FftPlanCache own;
    std::vector<cplx> y = Signal(8192);
    own.ForwardOn(y.data(), y.size());
    orl::dsp::WaitForFftPlanner();
    EXPECT_EQ(fake.asked, (std::vector<std::size_t>{4096, 2048, 8192}));
}

TEST_F(FftWisdom, MeasuresInAChildAndSavesTheWisdom) {
    constexpr std::size_t n = 2048;
    const std::string file = Path("c/orlinde/fftw-wisdom");
    EXPECT_EQ(orl::dsp::EnableMeasuredFft({file, n, {}}), WisdomLoad::kMissing);
    orl::dsp::FftPlanCache cache;
    const std::vector<cplx> x = Signal(n);
    ExpectTransformOf(x, Transform(cache, x));
    orl::dsp::WaitForFftPlanner();
    ASSERT_TRUE(orl::dsp::MeasuredFftReady(n));
    ExpectTransformOf(x, Transform(cache, x));
    orl::dsp::DisableMeasuredFft();

    // The next run loads it and has the measured plan without measuring.
    ForgetWisdom();
    BlockingMeasure fake;
    fake.Release();
    EXPECT_EQ(orl::dsp::EnableMeasuredFft({file, n, [&fake](std::size_t size) { return fake(size); }}),
              WisdomLoad::kLoaded);
    EXPECT_TRUE(HasWisdom(n));
    orl::dsp::RequestMeasuredFft(n);
    orl::dsp::WaitForFftPlanner();
    EXPECT_TRUE(orl::dsp::MeasuredFftReady(n));
    EXPECT_TRUE(fake.asked.empty());
    orl::dsp::DisableMeasuredFft();

    // Loaded later: not read at all until a size is asked for, then read by
    // the planner before it plans, so that size needs no measurement.
    ForgetWisdom();
    EXPECT_EQ(orl::dsp::EnableMeasuredFft({file, n, [&fake](std::size_t size) { return fake(size); }, true}),
              WisdomLoad::kDeferred);
    EXPECT_FALSE(HasWisdom(n));
    orl::dsp::RequestMeasuredFft(n);
    orl::dsp::WaitForFftPlanner();
    EXPECT_TRUE(orl::dsp::MeasuredFftReady(n));
    EXPECT_TRUE(fake.asked.empty());
}

}  // namespace
