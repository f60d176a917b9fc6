#include "dsp/processor.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

#include "dsp/dsperror.h"
#include "dsp/phase.h"

namespace orl::dsp {

namespace {

// The decay factor runs as a product, re-seeded with an exact exp() every
// kSeedEvery points so that rounding cannot build up.
constexpr std::size_t kSeedEvery = 512;

// The window's factor at point k is exp(-(a*k + c*k^2)) (k in points, a and c
// per point). The ratio of neighbours changes by exp(-2c) a point, so both
// run as products, re-seeded with an exact exp() every kSeedEvery points
// so that rounding cannot build up.
struct Window {
    double a = 0.0;
    double c = 0.0;
};

Window MakeWindow(const ComplexFid& fid, const ProcessingParams& p) {
    const double a = std::numbers::pi * p.lineBroadeningHz * fid.dwell();
    if (p.window == WindowKind::kExponential || a == 0.0) return {a, 0.0};
    // b = -a / (2 * gb * AQ) per second^2 with AQ = points * dwell; per point:
    // c = b * dwell^2 = -a_per_point / (2 * gb * points).
    const double c = -a / (2.0 * p.gaussianFraction * static_cast<double>(fid.size()));
    return {a, c};
}

// Offset removal, window and zero filling of the first min(fid, n) points
// of `fid` into out[0, n). With `alternate`, point k is also multiplied by
// (-1)^k: that moves bin k + n/2 of the transform to bin k, so the FFT output
// comes out ordered from -SW/2 up without a separate reordering pass (n is a
// power of two).
void FillTimeDomain(const ComplexFid& fid, const ProcessingParams& p, std::complex<double>* out, std::size_t n,
                    bool alternate) {
    const std::size_t m = std::min(fid.size(), n);
    const std::complex<double> dc = p.removeDcOffset ? DcOffset(fid) : std::complex<double>();
    const double dcr = dc.real();
    const double dci = dc.imag();
    const Window win = MakeWindow(fid, p);
    const double sign = alternate ? -1.0 : 1.0;
    const double* re = fid.re().data();
    const double* im = fid.im().data();
    double* o = reinterpret_cast<double*>(out);
    if (win.c == 0.0) {
        const double step = sign * std::exp(-win.a);
        for (std::size_t k0 = 0; k0 < m; k0 += kSeedEvery) {
            // k0 is even, so the alternating sign starts at +1 in every block.
            double w = std::exp(-win.a * static_cast<double>(k0));
            const std::size_t end = std::min(m, k0 + kSeedEvery);
            for (std::size_t k = k0; k < end; ++k) {
                o[2 * k] = (re[k] - dcr) * w;
                o[2 * k + 1] = (im[k] - dci) * w;
                w *= step;
            }
        }
    } else {
        const double grow = std::exp(-2.0 * win.c);
        for (std::size_t k0 = 0; k0 < m; k0 += kSeedEvery) {
            const double kd = static_cast<double>(k0);
            double w = std::exp(-(win.a * kd + win.c * kd * kd));
            // w(k+1) / w(k) = exp(-(a + c * (2k + 1))).
            double ratio = sign * std::exp(-(win.a + win.c * (2.0 * kd + 1.0)));
            const std::size_t end = std::min(m, k0 + kSeedEvery);
            for (std::size_t k = k0; k < end; ++k) {
                o[2 * k] = (re[k] - dcr) * w;
                o[2 * k + 1] = (im[k] - dci) * w;
                w *= ratio;
                ratio *= grow;
            }
        }
    }
    std::memset(static_cast<void*>(out + m), 0, (n - m) * sizeof(std::complex<double>));
}

}  // namespace

ProcessingParams DefaultProcessing(double groupDelayPoints) {
    ProcessingParams p;
    p.removeDcOffset = true;
    p.zeroFillFactor = 2;
    p.groupDelayPoints = groupDelayPoints;
    return p;
}

std::size_t ZeroFilledSize(std::size_t n, int factor) {
    if (factor != 1 && factor != 2 && factor != 4)
        throw DspError("The zero-filling factor must be 1, 2 or 4, not " + std::to_string(factor) + ".");
    return std::bit_ceil(std::max<std::size_t>(n, 1)) * static_cast<std::size_t>(factor);
}

std::complex<double> DcOffset(const ComplexFid& fid) {
    const std::size_t n = fid.size();
    if (n == 0) return {};
    const std::size_t m = std::max<std::size_t>(1, n / 10);
    double sr = 0.0;
    double si = 0.0;
    for (std::size_t k = n - m; k < n; ++k) {
        sr += fid.re()[k];
        si += fid.im()[k];
    }
    return {sr / static_cast<double>(m), si / static_cast<double>(m)};
}

std::size_t TransformSize(std::size_t points, const ProcessingParams& p) {
    if (p.window == WindowKind::kGaussian && p.lineBroadeningHz != 0.0 &&
        !(p.gaussianFraction > 0.0 && p.gaussianFraction <= 1.0))
        throw DspError("The Gaussian window's maximum must lie within the acquisition time (a fraction above 0 "
                       "and at most 1).");
    if (p.transformSize == 0) return ZeroFilledSize(points, p.zeroFillFactor);
    if (!std::has_single_bit(p.transformSize))
        throw DspError("The transform size must be a power of two, not " + std::to_string(p.transformSize) + ".");
    return p.transformSize;
}

void ProcessTimeDomain(const ComplexFid& fid, const ProcessingParams& p, std::vector<std::complex<double>>& out) {
    const std::size_t n = TransformSize(fid.size(), p);
    out.resize(n);
    FillTimeDomain(fid, p, out.data(), n, false);
}

void SpectrumProcessor::Run(const ComplexFid& fid, const ProcessingParams& p, Spectrum& out) {
    Run(fid, p, out, WorkControl());
}

void SpectrumProcessor::Run(const ComplexFid& fid, const ProcessingParams& p, Spectrum& out,
                            const WorkControl& control) {
    control.Check();
    if (fid.empty()) {
        out.Reset(0, fid.dwell());
        return;
    }
    const std::size_t n = TransformSize(fid.size(), p);
    // The transform runs in the spectrum's own bins: no work array, no copy.
    std::complex<double>* dst = out.Reset(n, fid.dwell());
    control.Progress(0.1);
    control.Check();
    FillTimeDomain(fid, p, dst, n, true);
    control.Progress(0.3);
    control.Check();
    plans_.ForwardOn(dst, n);
    control.Progress(0.8);
    control.Check();
    if (p.groupDelayPoints != 0.0) {
        control.Progress(0.9);
        control.Check();
        RotateInPlace(dst, n, GroupDelayPhase(p.groupDelayPoints));
    }
    control.Progress(1.0);
}

Spectrum SpectrumProcessor::Run(const ComplexFid& fid, const ProcessingParams& p) {
    Spectrum s;
    Run(fid, p, s);
    return s;
}

namespace {

constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kBytesPerBin = 16 + 16 + 8 + 16;

std::atomic<bool> availableOverridden{false};
std::atomic<std::uint64_t> availableOverride{0};

// The number after `key` in /proc/meminfo (kB), as bytes.
std::uint64_t MemInfoBytes(const char* key) {
    std::FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f) return kUnknown;
    char line[256];
    std::uint64_t result = kUnknown;
    const std::size_t keyLen = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        if (std::strncmp(line, key, keyLen) == 0 && std::sscanf(line + keyLen, " %llu", &kb) == 1) {
            result = static_cast<std::uint64_t>(kb) * 1024;
            break;
        }
    }
    std::fclose(f);
    return result;
}

// A number in a file of one number ("max" and anything unreadable: unknown).
std::uint64_t FileNumber(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return kUnknown;
    unsigned long long v = 0;
    const bool ok = std::fscanf(f, "%llu", &v) == 1;
    std::fclose(f);
    return ok ? static_cast<std::uint64_t>(v) : kUnknown;
}

// What the control group (v2) of this process may still use.
std::uint64_t CgroupRoom() {
    std::FILE* f = std::fopen("/proc/self/cgroup", "re");
    if (!f) return kUnknown;
    char line[4096];
    std::string path;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "0::", 3) == 0) {
            path = line + 3;
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
            break;
        }
    }
    std::fclose(f);
    if (path.empty()) return kUnknown;
    const std::string dir = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    const std::uint64_t max = FileNumber(dir + "/memory.max");
    const std::uint64_t current = FileNumber(dir + "/memory.current");
    if (max == kUnknown || current == kUnknown) return kUnknown;
    return max > current ? max - current : 0;
}

// What an address-space limit leaves.
std::uint64_t AddressSpaceRoom() {
    rlimit rl{};
    if (::getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return kUnknown;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::FILE* f = std::fopen("/proc/self/statm", "re");
    if (!f || page <= 0) {
        if (f) std::fclose(f);
        return static_cast<std::uint64_t>(rl.rlim_cur);
    }
    unsigned long long pages = 0;
    const bool ok = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    const std::uint64_t used = ok ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
    const auto limit = static_cast<std::uint64_t>(rl.rlim_cur);
    return limit > used ? limit - used : 0;
}

// "1.6 GB", "350 MB", "12 kB": decimal units, one decimal below 10.
std::string BytesText(std::uint64_t bytes) {
    static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB"};
    double v = static_cast<double>(bytes);
    int u = 0;
    while (v >= 999.5 && u < 4) {
        v /= 1000.0;
        ++u;
    }
    char buf[32];
    if (u > 0 && v < 9.95) {
        std::snprintf(buf, sizeof buf, "%.1f", v);
        std::string t = buf;
        if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
        return t + " " + units[u];
    }
    std::snprintf(buf, sizeof buf, "%.0f %s", v, units[u]);
    return buf;
}

// "50 M", "1.5 M", "200 k", "999".
std::string CountText(std::size_t n) {
    char buf[32];
    if (n < 10000) {
        std::snprintf(buf, sizeof buf, "%zu", n);
        return buf;
    }
    const bool mega = n >= 1000000;
    const double v = static_cast<double>(n) / (mega ? 1e6 : 1e3);
    std::snprintf(buf, sizeof buf, v >= 100.0 ? "%.0f %s" : "%.3g %s", v, mega ? "M" : "k");
    return buf;
}

}  // namespace

std::uint64_t SpectrumBytes(std::size_t points, int factor) {
    const std::size_t n = ZeroFilledSize(points, factor);
    return static_cast<std::uint64_t>(n) * kBytesPerBin;
}

std::uint64_t SpectrumBytes(std::size_t points, const ProcessingParams& p) {
    return static_cast<std::uint64_t>(TransformSize(points, p)) * kBytesPerBin;
}

std::uint64_t AvailableMemoryBytes() {
    if (availableOverridden.load()) return availableOverride.load();
    std::uint64_t room = MemInfoBytes("MemAvailable:");
    if (room == kUnknown) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES);
        const long page = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && page > 0) room = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
    }
    room = std::min(room, CgroupRoom());
    return std::min(room, AddressSpaceRoom());
}

void SetAvailableMemoryForTesting(std::optional<std::uint64_t> bytes) {
    availableOverride.store(bytes.value_or(0));
    availableOverridden.store(bytes.has_value());
}

std::string SpectrumMemoryMessage(std::size_t points, int factor) {
    return "Not enough memory for the spectrum: " + BytesText(SpectrumBytes(points, factor)) + " needed for " +
           CountText(points) + " points at zero fill \u00d7" + std::to_string(factor) + ".";
}

std::string SpectrumMemoryMessage(std::size_t points, const ProcessingParams& p) {
    if (p.transformSize == 0) return SpectrumMemoryMessage(points, p.zeroFillFactor);
    return "Not enough memory for the spectrum: " + BytesText(SpectrumBytes(points, p)) +
           " needed for a transform of " + CountText(TransformSize(points, p)) + " points.";
}

void CheckSpectrumMemory(std::size_t points, const ProcessingParams& p) {
    if (SpectrumBytes(points, p) > AvailableMemoryBytes()) throw DspError(SpectrumMemoryMessage(points, p));
}

void CheckSpectrumMemory(std::size_t points, int factor) {
    if (SpectrumBytes(points, factor) > AvailableMemoryBytes())
        throw DspError(SpectrumMemoryMessage(points, factor));
}

}  // namespace orl::dsp
