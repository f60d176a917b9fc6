// Fuzzes the data file reader. The input bytes become the data file; the
// data set starts from a known earlier data set, so that what a failed load
// leaves behind can be checked. A small reference reader, written from the
// file format's description, gives the expected outcome: the error (by
// role) or the values, which the reader must match exactly.
//
// Checked after a successful load: FIDCount even and 2..8190, FIDMin <= every
// value <= FIDMax with both extremes taken by some value, FIDNorm in [0, 1]
// and equal to (FIDMax - value) / (FIDMax - FIDMin) (extended, rounded once).
// After a failure: only orl::Error subclasses escape; count, extremes and the
// normalised values are those of the earlier data set, except after the
// equal-extremes failure, where count and extremes are the new ones and the
// normalised values plain copies of the raw values.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "data/fiddata.h"
#include "data/fidreader.h"
#include "fuzz_check.h"

namespace {

// ---- reference reader ----------------------------------------------------

enum class Outcome { Ok, Invalid, Range, Overflow, EqualExtremes };

const char* Name(Outcome o) {
    switch (o) {
    case Outcome::Ok: return "ok";
    case Outcome::Invalid: return "invalid numeric input";
    case Outcome::Range: return "range check";
    case Outcome::Overflow: return "overflow";
    case Outcome::EqualExtremes: return "equal extremes";
    }
    return "?";
}

struct RefResult {
    Outcome outcome = Outcome::Ok;
    std::vector<double> values;  // values of the passes read in full
    int count = 0;               // on Ok / EqualExtremes
    // A pass that failed with the invalid-number error held a run that could
    // also have overflowed on its own (an invalid run's value is of no use).
    bool invalidRunHuge = false;
};

class RefReader {
public:
    RefReader(const std::uint8_t* d, std::size_t n) : d_(d) {
        end_ = n;
        if (const void* z = std::memchr(d, 0x1A, n))
            end_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - d);
    }

    static bool Sep(std::uint8_t c) { return c <= 0x20; }

    // false: invalid run (value 0). Throws Outcome::Overflow.
    bool Number(double& v, bool& huge) {
        v = 0;
        while (pos_ < end_ && Sep(d_[pos_])) ++pos_;
        if (pos_ == end_) return true;
        const std::size_t start = pos_;
        while (pos_ < end_ && !Sep(d_[pos_]) && pos_ - start < 64) ++pos_;
        const std::string run(reinterpret_cast<const char*>(d_ + start), pos_ - start);
        return Convert(run, v, huge);
    }

    static bool Convert(const std::string& run, double& v, bool& huge) {
        std::size_t i = 0;
        std::string sign, ip, fp, ex;
        if (run[i] == '+' || run[i] == '-') sign = run[i++];
        if (i == run.size()) return false;  // a sign alone
        while (i < run.size() && std::isdigit(static_cast<unsigned char>(run[i]))) ip += run[i++];
        if (i < run.size() && run[i] == '.') {
            ++i;
            while (i < run.size() && std::isdigit(static_cast<unsigned char>(run[i]))) fp += run[i++];
        }
        if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
            ++i;
            std::string es, ed;
            if (i < run.size() && (run[i] == '+' || run[i] == '-')) es = run[i++];
            while (i < run.size() && std::isdigit(static_cast<unsigned char>(run[i]))) ed += run[i++];
            if (ed.empty()) {
                huge = huge || (!ip.empty() || !fp.empty());
                return false;
            }
            ex = "e" + es + ed;
        }
        if (i != run.size()) {
            huge = true;  // whatever the run's prefix held
            return false;
        }
        const std::string text = sign + "0" + ip + "." + fp + "0" + ex;
        errno = 0;
        v = std::strtod(text.c_str(), nullptr);
        if (std::isinf(v)) throw Outcome::Overflow;
        return true;
    }

    void SkipLine() {
        while (pos_ < end_) {
            const std::uint8_t c = d_[pos_++];
            if (c == 0x0A) return;
            if (c == 0x0D) {
                if (pos_ < end_ && d_[pos_] == 0x0A) ++pos_;
                return;
            }
        }
    }

    bool AtEmptyLine() const { return pos_ == end_ || d_[pos_] == 0x0D || d_[pos_] == 0x0A; }

private:
    const std::uint8_t* d_;
    std::size_t end_ = 0;
    std::size_t pos_ = 0;
};

RefResult Reference(const std::uint8_t* d, std::size_t n) {
    RefResult r;
    RefReader in(d, n);
    int i = 1;
    try {
        for (;;) {
            double a, b;
            bool huge = false;
            const bool okA = in.Number(a, huge);
            const bool okB = in.Number(b, huge);
            in.SkipLine();
            if (!okA || !okB) {
                r.outcome = Outcome::Invalid;
                r.invalidRunHuge = huge;
                return r;
            }
            r.values.push_back(a);
            r.values.push_back(b);
            i += 2;
            if (i > 8192) {
                r.outcome = Outcome::Range;
                return r;
            }
            if (in.AtEmptyLine()) break;
        }
    } catch (Outcome o) {
        r.outcome = o;
        return r;
    }
    r.count = i - 1;
    double mx = r.values[0], mn = r.values[0];
    for (double v : r.values) {
        if (v > mx) mx = v;
        if (v < mn) mn = v;
    }
    if (mx == mn) r.outcome = Outcome::EqualExtremes;
    return r;
}

// ---- the data file --------------------------------------------------------

const std::string& DataPath() {
    static const std::string path = [] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(base) + "/orlinde-fuzz-" + std::to_string(::getpid()) + ".dat";
    }();
    return path;
}

struct RemoveAtExit {
    ~RemoveAtExit() { ::unlink(DataPath().c_str()); }
} removeAtExit;

void WriteDataFile(const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(DataPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size - done);
        FUZZ_CHECK(w > 0);
        done += static_cast<std::size_t>(w);
    }
    FUZZ_CHECK(::close(fd) == 0);
}

// ---- the earlier data set -------------------------------------------------

constexpr std::uint16_t kOldCount = 6;
constexpr double kOldMax = 7.5, kOldMin = -2.25, kOldNorm = 0.125;

void SetEarlierDataSet(orl::FIDDataSet& ds) {
    ds.FIDData = std::make_unique<double[]>(orl::kFIDCapacity);
    for (int i = 0; i < orl::kFIDCapacity; ++i) ds.FIDData[i] = 1.0;
    ds.FIDNorm.fill(kOldNorm);
    ds.FIDCount = kOldCount;
    ds.FIDMax = kOldMax;
    ds.FIDMin = kOldMin;
    ds.DataFileName = DataPath();
}

Outcome RoleOutcome(const orl::Error& e) {
    switch (e.role()) {
    case orl::ErrorRole::InvalidNumericInput: return Outcome::Invalid;
    case orl::ErrorRole::RangeCheck: return Outcome::Range;
    case orl::ErrorRole::Overflow: return Outcome::Overflow;
    case orl::ErrorRole::InvalidOp: return Outcome::EqualExtremes;
    default:
        std::fprintf(stderr, "unexpected error: %s\n", e.what());
        FUZZ_CHECK(false);
    }
    return Outcome::Ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteDataFile(data, size);
    orl::FIDDataSet ds;
    SetEarlierDataSet(ds);
    const RefResult ref = Reference(data, size);

    Outcome got = Outcome::Ok;
    try {
        orl::LoadFIDText(ds);
    } catch (const orl::Error& e) {
        got = RoleOutcome(e);
    }
    // Any other exception escapes and aborts the run.

    const bool sameOutcome =
        got == ref.outcome ||
        (ref.outcome == Outcome::Invalid && got == Outcome::Overflow && ref.invalidRunHuge);
    if (!sameOutcome) {
        std::fprintf(stderr, "reader: %s, reference: %s\n", Name(got), Name(ref.outcome));
        FUZZ_CHECK(sameOutcome);
    }
    FUZZ_CHECK(ds.FIDData != nullptr);

    if (got == Outcome::Ok || got == Outcome::EqualExtremes) {
        const int n = ds.FIDCount;
        FUZZ_CHECK(n % 2 == 0 && n >= 2 && n <= 8190);
        FUZZ_CHECK(n == ref.count);
        bool hitMax = false, hitMin = false;
        for (int i = 0; i < n; ++i) {
            const double v = ds.FIDData[i];
            if (!(v == ref.values[i])) {
                std::fprintf(stderr, "value %d: %.17g, reference %.17g\n", i + 1, v, ref.values[i]);
                FUZZ_CHECK(v == ref.values[i]);
            }
            FUZZ_CHECK(ds.FIDMin <= v && v <= ds.FIDMax);
            hitMax = hitMax || v == ds.FIDMax;
            hitMin = hitMin || v == ds.FIDMin;
        }
        FUZZ_CHECK(hitMax && hitMin);
        if (got == Outcome::Ok) {
            FUZZ_CHECK(ds.LoadSucceeded);
            FUZZ_CHECK(ds.FIDMax > ds.FIDMin);
            const long double range = static_cast<long double>(ds.FIDMax) - ds.FIDMin;
            for (int i = 0; i < n; ++i) {
                const double norm = ds.FIDNorm[i];
                FUZZ_CHECK(norm >= 0.0 && norm <= 1.0);
                const double want =
                    static_cast<double>((static_cast<long double>(ds.FIDMax) - ds.FIDData[i]) / range);
                FUZZ_CHECK(norm == want);
            }
        } else {
            FUZZ_CHECK(!ds.LoadSucceeded);
            FUZZ_CHECK(ds.FIDMax == ds.FIDMin);
            for (int i = 0; i < n; ++i) FUZZ_CHECK(ds.FIDNorm[i] == ds.FIDData[i]);
        }
    } else {
        // The earlier data set's count, extremes and normalised values stay.
        FUZZ_CHECK(!ds.LoadSucceeded);
        FUZZ_CHECK(ds.FIDCount == kOldCount);
        FUZZ_CHECK(ds.FIDMax == kOldMax && ds.FIDMin == kOldMin);
        for (int i = 0; i < orl::kFIDCapacity; ++i) FUZZ_CHECK(ds.FIDNorm[i] == kOldNorm);
        // The values of the passes read in full are in the fresh block.
        const int filled = std::min<int>(ds.FilledCount, static_cast<int>(ref.values.size()));
        for (int i = 0; i < filled; ++i) FUZZ_CHECK(ds.FIDData[i] == ref.values[i]);
    }
    return 0;
}
