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

// The window's factors run as products (or rotations), re-seeded with an
// exact exp() (sin, cos) every kSeedEvery points so that rounding cannot
// build up.
constexpr std::size_t kSeedEvery = 512;

// The window of a FID of `points` points: for the exponential and Gaussian
// kinds the factor at point k is exp(-(a*k + c*k^2)) (k in points, a and c
// per point); for the sine bells sin(phase + step * k), squared when
// `squared`.
struct Window {
    bool sine = false;
    double a = 0.0;
    double c = 0.0;
    double phase = 0.0;
    double step = 0.0;
    bool squared = false;
};

// "0.5", "120", "nan": a parameter's value in a message.
std::string NumberText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

bool IsSine(WindowKind kind) { return kind == WindowKind::kSine || kind == WindowKind::kSineSquared; }

Window MakeWindow(std::size_t points, double dwell, const ProcessingParams& p) {
    constexpr double kPi = std::numbers::pi;
    Window w;
    if (IsSine(p.window)) {
        w.sine = true;
        w.squared = p.window == WindowKind::kSineSquared;
        w.phase = p.sineShiftDeg * kPi / 180.0;
        w.step = points > 1 ? (kPi - w.phase) / static_cast<double>(points - 1) : 0.0;
        return w;
    }
    if (p.window == WindowKind::kGaussianWidth) {
        // (pi * GW * t)^2 / (4 ln 2) with t = k * dwell.
        const double x = kPi * p.gaussianWidthHz * dwell;
        w.c = x * x / (4.0 * std::numbers::ln2);
        return w;
    }
    w.a = kPi * p.lineBroadeningHz * dwell;
    if (p.window == WindowKind::kExponential || w.a == 0.0) return w;
    // b = -a / (2 * gb * AQ) per second^2 with AQ = points * dwell; per point:
    // c = b * dwell^2 = -a_per_point / (2 * gb * points).
    w.c = -w.a / (2.0 * p.gaussianFraction * static_cast<double>(points));
    return w;
}

// Calls put(k, w) for k in [0, m) with w the window's factor at point k,
// times (-1)^k when `alternate`.
template <class Put>
void ForEachFactor(const Window& win, std::size_t m, bool alternate, Put put) {
    const double sign = alternate ? -1.0 : 1.0;
    if (win.sine) {
        for (std::size_t k0 = 0; k0 < m; k0 += kSeedEvery) {
            // The rotation z = exp(i * (phase + step * k)), whose imaginary
            // part is the bell, advanced as z += z * (exp(i * step) - 1) with
            // exp(i * step) - 1 = (-2 sin^2(step/2), sin(step)), which keeps
            // the rounding of a small step small.
            const double theta = win.phase + win.step * static_cast<double>(k0);
            double zr = std::cos(theta);
            double zi = std::sin(theta);
            const double half = std::sin(0.5 * win.step);
            const double dr = -2.0 * half * half;
            const double di = std::sin(win.step);
            // k0 is even, so the alternating sign starts at +1 in every block.
            double s = 1.0;
            const std::size_t end = std::min(m, k0 + kSeedEvery);
            for (std::size_t k = k0; k < end; ++k) {
                put(k, s * (win.squared ? zi * zi : zi));
                const double nr = zr + (zr * dr - zi * di);
                zi += zr * di + zi * dr;
                zr = nr;
                s *= sign;
            }
        }
    } else if (win.c == 0.0) {
        const double step = sign * std::exp(-win.a);
        for (std::size_t k0 = 0; k0 < m; k0 += kSeedEvery) {
            // k0 is even, so the alternating sign starts at +1 in every block.
            double w = std::exp(-win.a * static_cast<double>(k0));
            const std::size_t end = std::min(m, k0 + kSeedEvery);
            for (std::size_t k = k0; k < end; ++k) {
                put(k, w);
                w *= step;
            }
        }
    } else {
        // The ratio of neighbours changes by exp(-2c) a point.
        const double grow = std::exp(-2.0 * win.c);
        for (std::size_t k0 = 0; k0 < m; k0 += kSeedEvery) {
            const double kd = static_cast<double>(k0);
            double w = std::exp(-(win.a * kd + win.c * kd * kd));
            // w(k+1) / w(k) = exp(-(a + c * (2k + 1))).
            double ratio = sign * std::exp(-(win.a + win.c * (2.0 * kd + 1.0)));
            const std::size_t end = std::min(m, k0 + kSeedEvery);
            for (std::size_t k = k0; k < end; ++k) {
                put(k, w);
                w *= ratio;
                ratio *= grow;
            }
        }
    }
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
    const double* re = fid.re().data();
    const double* im = fid.im().data();
    double* o = reinterpret_cast<double*>(out);
    ForEachFactor(MakeWindow(fid.size(), fid.dwell(), p), m, alternate, [&](std::size_t k, double w) {
        o[2 * k] = (re[k] - dcr) * w;
        o[2 * k + 1] = (im[k] - dci) * w;
    });
    std::memset(static_cast<void*>(out + m), 0, (n - m) * sizeof(std::complex<double>));
}

// Multiplies the first point of the FID whose transform bins[0, n) is by c:
// adds (c - 1) * s0 to every bin, s0 = (1/n) * sum of the bins (the inverse
// of the unnormalised forward transform at t = 0). The sum runs in blocks, so
// that its rounding grows with the number of blocks, not of bins.
void ScaleFirstPoint(std::complex<double>* bins, std::size_t n, double c) {
    constexpr std::size_t kBlock = 4096;
    const double* b = reinterpret_cast<const double*>(bins);
    double sr = 0.0;
    double si = 0.0;
    for (std::size_t j0 = 0; j0 < n; j0 += kBlock) {
        double br = 0.0;
        double bi = 0.0;
        const std::size_t end = std::min(n, j0 + kBlock);
        for (std::size_t j = j0; j < end; ++j) {
            br += b[2 * j];
            bi += b[2 * j + 1];
        }
        sr += br;
        si += bi;
    }
    const double nd = static_cast<double>(n);
    const double ar = (c - 1.0) * (sr / nd);
    const double ai = (c - 1.0) * (si / nd);
    double* w = reinterpret_cast<double*>(bins);
    for (std::size_t j = 0; j < n; ++j) {
        w[2 * j] += ar;
        w[2 * j + 1] += ai;
    }
}

}  // namespace

ProcessingParams DefaultProcessing(double groupDelayPoints) {
    ProcessingParams p;
    p.removeDcOffset = true;
    p.zeroFillFactor = 2;
    p.groupDelayPoints = groupDelayPoints;
    // The first point stays as it is, also for digitally filtered data
    // (processor.h says why).
    p.firstPointScale = 1.0;
    return p;
}

bool ValidZeroFillFactor(int factor) {
    return factor == 1 || factor == 2 || factor == 4 || factor == 8 || factor == 16;
}

std::size_t ZeroFilledSize(std::size_t n, int factor) {
    if (!ValidZeroFillFactor(factor))
        throw DspError("The zero-filling factor must be 1, 2, 4, 8 or 16, not " + std::to_string(factor) + ".");
    // Beyond the largest power of two, bit_ceil has no answer.
    constexpr std::size_t kTop = std::numeric_limits<std::size_t>::max() / 2 + 1;
    const auto f = static_cast<std::size_t>(factor);
    const std::size_t size = n > kTop ? 0 : std::bit_ceil(std::max<std::size_t>(n, 1));
    if (size == 0 || size > std::numeric_limits<std::size_t>::max() / f)
        throw DspError("The transform of " + std::to_string(n) + " points is out of range.");
    return size * f;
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
        throw DspError("The Lorentz-to-Gauss window's maximum must lie within the acquisition time (a fraction "
                       "above 0 and at most 1).");
    if (IsSine(p.window) && !(p.sineShiftDeg >= 0.0 && p.sineShiftDeg <= 90.0))
        throw DspError("The sine bell's shift must be 0 to 90 degrees, not " + NumberText(p.sineShiftDeg) + ".");
    if (p.window == WindowKind::kGaussianWidth && !(p.gaussianWidthHz >= 0.0 && std::isfinite(p.gaussianWidthHz)))
        throw DspError("The Gaussian's width must be 0 Hz or more, not " + NumberText(p.gaussianWidthHz) + ".");
    if (!(p.firstPointScale >= 0.0 && p.firstPointScale <= 2.0))
        throw DspError("The first point's scale must be 0 to 2, not " + NumberText(p.firstPointScale) + ".");
    if (p.transformSize == 0) return ZeroFilledSize(points, p.zeroFillFactor);
    if (!std::has_single_bit(p.transformSize))
        throw DspError("The transform size must be a power of two, not " + std::to_string(p.transformSize) + ".");
    return p.transformSize;
}

void ProcessTimeDomain(const ComplexFid& fid, const ProcessingParams& p, std::vector<std::complex<double>>& out) {
    const std::size_t n = TransformSize(fid.size(), p);
    out.resize(n);
    FillTimeDomain(fid, p, out.data(), n, false);
    // With a group delay the chain scales the delay-free first point, which
    // is none of these.
    if (p.firstPointScale != 1.0 && p.groupDelayPoints == 0.0 && n > 0 && !fid.empty()) out[0] *= p.firstPointScale;
}

std::vector<double> WindowCurve(std::size_t points, double dwellSeconds, const ProcessingParams& p) {
    CheckDwell(dwellSeconds);
    if (points == 0) return {};
    const std::size_t n = TransformSize(points, p);
    std::vector<double> curve(points, 0.0);
    ForEachFactor(MakeWindow(points, dwellSeconds, p), std::min(points, n), false,
                  [&](std::size_t k, double w) { curve[k] = w; });
    curve[0] *= p.firstPointScale;
    return curve;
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
    if (p.firstPointScale != 1.0) {
        control.Check();
        ScaleFirstPoint(dst, n, p.firstPointScale);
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

// The number after `key` in a meminfo file (kB), as bytes.
std::uint64_t MemInfoBytes(const std::string& path, const char* key) {
    std::FILE* f = std::fopen(path.c_str(), "re");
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

// A cgroup v1 limit this large is the kernel's "no limit" (2^63 rounded
// down to a page).
constexpr std::uint64_t kNoV1Limit = std::uint64_t{1} << 62;

// What the limits of the group at `path` under `root` and of those above it
// leave: the least of `limit` less `usage` over them.
std::uint64_t GroupRoom(const std::string& root, std::string path, const char* limit,
                        const char* usage) {
    std::uint64_t room = kUnknown;
    while (true) {
        while (!path.empty() && path.back() == '/') path.pop_back();
        const std::string dir = root + path;
        const std::uint64_t max = FileNumber(dir + "/" + limit);
        if (max != kUnknown && max < kNoV1Limit) {
            const std::uint64_t used = FileNumber(dir + "/" + usage);
            room = std::min(room, used == kUnknown ? max : (max > used ? max - used : 0));
        }
        if (path.empty()) return room;
        path.erase(path.rfind('/'));
    }
}

// What the control groups (v2, and v1's memory controller) of this process
// may still use.
std::uint64_t CgroupRoom(const MemorySources& sources) {
    std::FILE* f = std::fopen((sources.proc + "/self/cgroup").c_str(), "re");
    if (!f) return kUnknown;
    char line[4096];
    std::uint64_t room = kUnknown;
    while (std::fgets(line, sizeof line, f)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // "ID:CONTROLLERS:PATH"; v2's line is "0::PATH".
        const std::size_t first = text.find(':');
        const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = text.substr(first + 1, second - first - 1);
        const std::string path = text.substr(second + 1);
        if (path.empty() || path.front() != '/') continue;
        if (controllers.empty()) {
            room = std::min(room, GroupRoom(sources.cgroup, path, "memory.max", "memory.current"));
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            room = std::min(room, GroupRoom(sources.cgroup + "/memory", path,
                                            "memory.limit_in_bytes", "memory.usage_in_bytes"));
        }
    }
    std::fclose(f);
    return room;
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

std::uint64_t MemoryLimitRoom(const MemorySources& sources) {
    return std::min(MemInfoBytes(sources.proc + "/meminfo", "MemAvailable:"), CgroupRoom(sources));
}

std::uint64_t AvailableMemoryBytes() {
    if (availableOverridden.load()) return availableOverride.load();
    const MemorySources system;
    std::uint64_t room = MemInfoBytes(system.proc + "/meminfo", "MemAvailable:");
    if (room == kUnknown) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES);
        const long page = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && page > 0) room = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
    }
    room = std::min(room, CgroupRoom(system));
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
