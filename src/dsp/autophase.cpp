// Automatic zero- and first-order phase.
//
// Two methods; of the two phases, the one that puts the lines in absorption
// best, up or down (Agreement), is taken:
//
// A. Sign-free line fit (SignFreeFit), for narrow separate lines of either
// sign (13C with its rolling baseline, DEPT-135 and APT with negative lines,
// 19F, 31P), where the entropy below fails: its penalty assumes positive
// lines, and a 13C's few narrow lines over a broad rolling baseline leave its
// minimum elsewhere. The lines are the maxima of |S| that rise above the
// magnitudes about them (a rolling baseline's noise makes maxima at any
// level) by 10 noise sigmas (from differences of bins kNoiseLag apart, which
// the baseline hardly changes) and 2 % of the tallest. Each line's own phase
// is that of a Lorentzian fitted to the few bins about it (LorentzPhase): a
// sum of bins about a line is the FID weighted towards its first points,
// which a dead time distorts, and gave phases several tens of degrees off on
// a real 13C. ph0 + ph1 * x is fitted to the phases modulo 180 degrees (a
// negative line is in absorption too), weighted by the lines' heights: ph1 on
// a grid over the whole range scored by the resultant of the doubled
// residuals, refined, then least squares on the folded residuals. ph1 is
// taken as 0 when the fit cannot tell it from 0: within two standard errors
// of it (from the scatter about the fit), a slope beyond the range, or the
// lines in one narrow group (Narrow: a carbon with little but its solvent's
// septet above the noise, whose lines' phases the neighbours' tails tilt
// against each other, and which gave ph1 at the bound). The group delay is
// removed before, so what is left of ph1 is small. The sign:
// most lines positive. A 13C's phase found so is what the lines' tails say
// (the real-data test measures every line from its tails independently).
//
// B. Entropy, for crowded positive lines (1H): the phase that minimises the
// entropy of the real spectrum's first
// difference plus a penalty on its negative part (minimum-entropy phasing).
// An absorption line has a compact derivative; any dispersion admixture
// spreads the derivative over the line's long tails (higher entropy) and puts
// part of the line below the baseline (penalty). Unlike a sum per line, the
// criterion needs no segmentation into lines, so overlapping multiplets, a
// tall solvent line's tails and lines crowded into one part of the spectrum do
// not bias it; the penalty picks the positive of the two signs the entropy
// alone cannot tell apart.
//
// Cost: the bins are summed in blocks into two reduced spectra of at most
// kCoarseBins and kFineBins bins (a block sum is linear, so a phase acts on it
// as on the bins; the first-order term changes little within a block). After
// one pass over the bins every evaluation costs a few thousand bins whatever
// the spectrum's size:
//  1. ph1 on a grid over [-kMaxFirstDeg, kMaxFirstDeg] (the whole range: the
//     search assumes no small residual), ph0 for each in closed form (the
//     magnitude-weighted real integral's maximum), on the coarse spectrum;
//  2. the best few local minima of the grid refined in both orders by a
//     Nelder-Mead simplex on the coarse spectrum;
//  3. the best of them refined again on the fine spectrum;
//  4. a last, finer step from the lines themselves (LineFit): the entropy's
//     minimum is flat, and small asymmetries (other lines' tails, noise) move
//     it by a few degrees, while the phase at each line's centre is exact.
//     The per-line phases of real multiplets are biased by their neighbours,
//     so this step is taken only when the lines agree with one straight line
//     (most of them kept, a small scatter); otherwise step 3 stands.
// The orders are searched as the phase at the signal's centre of mass and
// ph1, which are nearly independent (ph0 at the 0 Hz pivot is not, when the
// lines sit far from the centre).
//
// With the lines in one narrow group, B's ph1 is held at 0 too.
//
// The choice: A where it puts the lines in absorption (height-weighted mean
// of cos^2 of their residual phases) at least kSignFreeAgreement and no
// worse than B, with at least kFitLines lines; A too where neither reaches
// the mark but A does no worse with a gentle ph1 and B's is steep; else B. On 1H the lines' own
// phases are biased by their multiplets' neighbours, neither reaches the
// mark, and B's result (0.998 to 0.9996 against the instrument's spectra)
// stands. Everything is deterministic.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

#include "dsp/phase.h"

namespace orl::dsp {

namespace {

using Complex = std::complex<double>;

constexpr double kRadPerDeg = std::numbers::pi / 180.0;
constexpr double kMaxFirstDeg = 720.0;
constexpr double kGridStepDeg = 10.0;
// The reduced spectra's sizes (at most).
constexpr std::size_t kCoarseBins = 2048;
constexpr std::size_t kFineBins = 8192;
// Grid minima refined on the coarse spectrum.
constexpr std::size_t kCandidates = 3;
// Weight of the negative part's share of the energy against the entropy.
constexpr double kNegativeWeight = 500.0;
// Medians are taken on at most about this many bins (evenly spaced).
constexpr std::size_t kMedianSample = 1 << 16;
// A reduced bin holds signal when its magnitude exceeds this many noise
// sigmas and this part of the tallest.
constexpr double kSignalSigmas = 8.0;
constexpr double kSignalOfTallest = 1e-2;
// Signal this part of the spectral width apart counts as a second group of
// lines: with one group only, ph1 is left at 0 (it cannot be told from ph0).
constexpr double kGroupGap = 0.02;

// Lines for the final fit: local maxima of |S| above this many noise sigmas
// and this part of the tallest, the tallest within kApexReach bins.
constexpr double kLineSigmas = 20.0;
constexpr double kLineOfTallest = 1e-3;
constexpr std::size_t kApexReach = 3;
constexpr double kOutlierDeg = 15.0;
constexpr std::size_t kSumReach = 16;
constexpr std::size_t kEndWidths = 4;
constexpr std::size_t kFitLines = 3;
constexpr double kFitShare = 0.6;
constexpr double kFitRmsDeg = 4.0;
// The sign-free fit: lines above this many noise sigmas, its ph1 grid step,
// and the penalty per kMaxFirstDeg of |ph1| (a part of the total weight).
constexpr double kSignFreeSigmas = 10.0;
constexpr double kSignFreeStepDeg = 2.0;
constexpr double kSteepPenalty = 0.02;
constexpr std::size_t kSignFreeReach = 8;
constexpr std::size_t kNoiseLag = 8;
// The most lines the sign-free fit fits.
constexpr std::size_t kMostLines = 256;
constexpr std::size_t kProminenceReach = 24;
constexpr double kSignFreeOfTallest = 0.02;
// The Lorentzian fit of a line: bins either side, and the sign of the
// dispersion's part in the bin order.
constexpr std::size_t kLorentzReach = 5;
constexpr double kDispersionSign = 1.0;
// The sign-free fit's phase is taken when it puts the lines in absorption
// (up or down) at least this well (Agreement) and better than the entropy's
// by the margin; otherwise the entropy's stands.
constexpr double kSignFreeAgreement = 0.97;
constexpr double kAgreementMargin = 0.0;
// A first-order term beyond this (degrees) is steep: with the group delay
// removed, B's steep ph1 yields to A's gentle one when A does as well.
constexpr double kGentleFirstDeg = 45.0;
// The first-order term of the sign-free fit is 0 when within this many of
// its standard errors of 0.
constexpr double kSlopeErrors = 2.0;
// The lines lie in one narrow group when those further than kGroupGap from
// the tallest carry less than this part of the lines' total height: they
// cannot fix ph1, which is then 0.
constexpr double kOutsideShare = 0.1;

double Median(std::vector<double>& v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

double Wrap180(double deg) {
    double d = std::remainder(deg, 360.0);
    if (d <= -180.0) d += 360.0;
    return d;
}

// The complex median of the bins (sampled): the baseline's offset.
Complex Baseline(const Spectrum& s) {
    const std::size_t n = s.size();
    const Complex* b = s.bins().data();
    const std::size_t stride = std::max<std::size_t>(1, n / kMedianSample);
    std::vector<double> re, im;
    re.reserve(n / stride + 1);
    im.reserve(n / stride + 1);
    for (std::size_t j = 0; j < n; j += stride) {
        re.push_back(b[j].real());
        im.push_back(b[j].imag());
    }
    return {Median(re), Median(im)};
}

// Block sums of the bins less the baseline, scaled to the tallest 1; bin k at
// x0 + k * dx (frequency / SW).
struct Reduced {
    std::vector<Complex> bins;
    double x0 = 0.0;
    double dx = 0.0;
    double energy = 0.0;  // sum of |bin|^2: no phase changes it
};

Reduced Reduce(const Spectrum& s, std::size_t most, Complex base) {
    const std::size_t n = s.size();
    const std::size_t m = (n + most - 1) / most;
    const std::size_t k = n / m;
    const Complex* b = s.bins().data();
    Reduced r;
    r.bins.resize(k);
    double top = 0.0;
    for (std::size_t i = 0; i < k; ++i) {
        Complex acc;
        for (std::size_t j = 0; j < m; ++j) acc += b[i * m + j] - base;
        r.bins[i] = acc;
        top = std::max(top, std::abs(acc));
    }
    if (top > 0.0)
        for (Complex& z : r.bins) {
            z /= top;
            r.energy += std::norm(z);
        }
    const double nd = static_cast<double>(n);
    r.x0 = (0.5 * static_cast<double>(m - 1) - static_cast<double>(n / 2)) / nd;
    r.dx = static_cast<double>(m) / nd;
    return r;
}

// The criterion; the phase is theta(x) = centre + first * (x - pivot).
class Criterion {
public:
    Criterion(const Reduced& r, double pivot) : r_(r), pivot_(pivot), re_(r.bins.size()) {}

    double operator()(double centreDeg, double firstDeg) {
        const std::size_t k = r_.bins.size();
        const double start = centreDeg + firstDeg * (r_.x0 - pivot_);
        const Complex step = std::polar(1.0, firstDeg * r_.dx * kRadPerDeg);
        Complex rot;
        double negative = 0.0;
        for (std::size_t i = 0; i < k; ++i) {
            // The rotation by recurrence, re-seeded now and then.
            if (i % 256 == 0)
                rot = std::polar(1.0,
                                 (start + firstDeg * r_.dx * static_cast<double>(i)) * kRadPerDeg);
            const double v = (r_.bins[i] * rot).real();
            re_[i] = v;
            if (v < 0.0) negative += v * v;
            rot *= step;
        }
        // Entropy of h_i = a_i / sum(a): log(sum a) - sum(a log a) / sum a.
        double sum = 0.0, sumLog = 0.0;
        for (std::size_t i = 1; i < k; ++i) {
            const double a = std::abs(re_[i] - re_[i - 1]);
            if (a > 0.0) {
                sum += a;
                sumLog += a * std::log(a);
            }
        }
        const double entropy = sum > 0.0 ? std::log(sum) - sumLog / sum : 0.0;
        return entropy + kNegativeWeight * negative / r_.energy;
    }

    // The centre phase that maximises sum |z| Re(z e^{i theta}) for this ph1.
    double BestCentre(double firstDeg) const {
        Complex acc;
        for (std::size_t i = 0; i < r_.bins.size(); ++i) {
            const double x = r_.x0 + r_.dx * static_cast<double>(i) - pivot_;
            acc += std::abs(r_.bins[i]) * r_.bins[i] * std::polar(1.0, firstDeg * x * kRadPerDeg);
        }
        return -std::arg(acc) / kRadPerDeg;
    }

private:
    const Reduced& r_;
    double pivot_;
    std::vector<double> re_;
};

struct Point {
    double centre;
    double first;
    double value;
};

// Nelder-Mead on (centre, first) from `start` with initial steps `d0`, `d1`,
// until the simplex is narrower than `tol` degrees in both or after
// `maxSteps`; ph1 kept within the range.
Point Simplex(Criterion& f, Point start, double d0, double d1, double tol, int maxSteps) {
    const auto eval = [&](double c, double p) -> Point {
        p = std::clamp(p, -kMaxFirstDeg, kMaxFirstDeg);
        return {c, p, f(c, p)};
    };
    std::array<Point, 3> v = {eval(start.centre, start.first), eval(start.centre + d0, start.first),
                              eval(start.centre, start.first + d1)};
    for (int step = 0; step < maxSteps; ++step) {
        std::sort(v.begin(), v.end(),
                  [](const Point& a, const Point& b) { return a.value < b.value; });
        const auto [c0, c1] = std::minmax({v[0].centre, v[1].centre, v[2].centre});
        const auto [p0, p1] = std::minmax({v[0].first, v[1].first, v[2].first});
        if (c1 - c0 < tol && p1 - p0 < tol) break;
        const double mc = 0.5 * (v[0].centre + v[1].centre);
        const double mp = 0.5 * (v[0].first + v[1].first);
        const Point refl = eval(2 * mc - v[2].centre, 2 * mp - v[2].first);
        if (refl.value < v[0].value) {
            const Point ext = eval(3 * mc - 2 * v[2].centre, 3 * mp - 2 * v[2].first);
            v[2] = ext.value < refl.value ? ext : refl;
        } else if (refl.value < v[1].value) {
            v[2] = refl;
        } else {
            const Point in = eval(0.5 * (mc + v[2].centre), 0.5 * (mp + v[2].first));
            if (in.value < v[2].value) {
                v[2] = in;
            } else {
                for (std::size_t i = 1; i < 3; ++i)
                    v[i] = eval(0.5 * (v[i].centre + v[0].centre), 0.5 * (v[i].first + v[0].first));
            }
        }
    }
    return *std::min_element(v.begin(), v.end(),
                             [](const Point& a, const Point& b) { return a.value < b.value; });
}

// The centre of mass of |z|^2 (frequency / SW), and whether the signal lies
// in more than one group (bins above the threshold further apart than
// kGroupGap).
std::pair<double, bool> Layout(const Reduced& r) {
    std::vector<double> parts;
    parts.reserve(2 * r.bins.size());
    for (const Complex& z : r.bins) {
        parts.push_back(std::abs(z.real()));
        parts.push_back(std::abs(z.imag()));
    }
    // Noise sigma of one part: 1.4826 * median absolute deviation.
    const double sigma = 1.4826 * Median(parts);
    const double threshold = std::max(kSignalSigmas * sigma, kSignalOfTallest);
    double weight = 0.0, moment = 0.0;
    double lastAbove = -1.0;
    bool groups = false;
    for (std::size_t i = 0; i < r.bins.size(); ++i) {
        const double x = r.x0 + r.dx * static_cast<double>(i);
        const double m = std::norm(r.bins[i]);
        weight += m;
        moment += m * x;
        if (std::sqrt(m) > threshold) {
            if (lastAbove > -1.0 && x - lastAbove > kGroupGap) groups = true;
            lastAbove = x;
        }
    }
    return {weight > 0.0 ? moment / weight : 0.0, groups};
}

// A line of the spectrum for the line-by-line steps: its position x
// (frequency / SW), its own phase in degrees (the correction that puts it in
// absorption is minus this, or that plus 180 for a negative line), and its
// height |S| at the centre.
struct Line {
    double x;
    double phase;
    double height;
};

// The argument (degrees) of c in the least-squares fit
//   S_k = c / (gamma + i*kDispersionSign*(k - k0)) + offset
// to the bins within `reach` of `centre`, k0 within half a bin of `centre`
// and the half-width gamma (bins) on grids; NaN when nothing fits.
double LorentzPhase(const Complex* b, std::size_t n, double centre, std::size_t reach) {
    const auto mid = static_cast<std::size_t>(std::lround(centre));
    if (mid < reach || mid + reach >= n || reach < 1) return NAN;
    const std::size_t m = 2 * reach + 1;
    double bestRest = INFINITY;
    double bestPhase = NAN;
    double bestK0 = centre, bestGamma = 1.0;
    std::vector<Complex> model(m);
    Complex meanS;
    for (std::size_t k = 0; k < m; ++k) meanS += b[mid - reach + k];
    meanS /= static_cast<double>(m);
    const auto tryFit = [&](double k0, double gamma) {
        // Least squares with the offset: centre both on their means.
        Complex meanL;
        for (std::size_t k = 0; k < m; ++k) {
            const double d = static_cast<double>(mid - reach + k) - k0;
            model[k] = 1.0 / Complex(gamma, kDispersionSign * d);
            meanL += model[k];
        }
        meanL /= static_cast<double>(m);
        Complex num;
        double den = 0.0;
        for (std::size_t k = 0; k < m; ++k) {
            const Complex l = model[k] - meanL;
            num += std::conj(l) * (b[mid - reach + k] - meanS);
            den += std::norm(l);
        }
        if (!(den > 0.0)) return;
        const Complex c = num / den;
        double rest = 0.0;
        for (std::size_t k = 0; k < m; ++k)
            rest += std::norm(b[mid - reach + k] - meanS - c * (model[k] - meanL));
        if (rest < bestRest) {
            bestRest = rest;
            bestPhase = std::arg(c) / kRadPerDeg;
            bestK0 = k0;
            bestGamma = gamma;
        }
    };
    // A grid, then a finer one about its best.
    for (double k0 = centre - 0.5; k0 <= centre + 0.5 + 1e-9; k0 += 0.05)
        for (double gamma = 0.1; gamma < 12.0; gamma *= 1.2) tryFit(k0, gamma);
    const double k0c = bestK0, gc = bestGamma;
    for (double k0 = k0c - 0.05; k0 <= k0c + 0.05 + 1e-9; k0 += 0.01)
        for (double gamma = gc / 1.2; gamma <= gc * 1.2; gamma *= 1.04) tryFit(k0, gamma);
    return bestPhase;
}

// The lines: local maxima of |S| (which no phase changes) above `sigmas`
// noise sigmas and kLineOfTallest of the tallest, the tallest within
// kApexReach bins. At a Lorentzian line's centre the dispersion is zero, so
// the argument there is the line's own phase. The centre is where |S| peaks,
// between bins by a parabola; the bins are interpolated to it (the argument
// runs nearly linearly through the centre) and summed symmetrically out to
// half height with the local baseline taken off. With leastReach (the
// sign-free fit's lines), a line must also rise above the magnitudes about
// it, the noise is taken from differences of bins, and the phase is that of
// a fitted Lorentzian within half the distance to the next line.
std::vector<Line> FindLines(const Spectrum& s, Complex base, double sigmas,
                            std::size_t leastReach) {
    const std::size_t n = s.size();
    const Complex* b = s.bins().data();
    std::vector<double> mag(n);
    double top = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        mag[j] = std::abs(b[j] - base);
        top = std::max(top, mag[j]);
    }
    std::vector<double> sample;
    const std::size_t stride = std::max<std::size_t>(1, n / kMedianSample);
    for (std::size_t j = 0; j < n; j += stride) sample.push_back(mag[j]);
    // The median magnitude of complex Gaussian noise is 1.1774 sigma.
    double sigma = Median(sample) / 1.1774;
    if (leastReach > 0) {
        // From the differences of bins kNoiseLag apart, which a rolling
        // baseline hardly changes (it lifts the magnitudes' median) and
        // whose noise is independent (zero filling and windows correlate
        // neighbours): the difference has sqrt(2) times the bins' sigma.
        sample.clear();
        for (std::size_t j = 0; j + kNoiseLag < n; j += stride)
            sample.push_back(std::abs(b[j + kNoiseLag] - b[j]));
        sigma = Median(sample) / (1.1774 * std::numbers::sqrt2);
    }
    const double threshold =
        std::max(sigmas * sigma, (leastReach > 0 ? kSignFreeOfTallest : kLineOfTallest) * top);
    std::vector<Line> lines;
    const double nd = static_cast<double>(n);
    std::vector<std::size_t> apexes;
    for (std::size_t j = kApexReach; j + kApexReach < n; ++j) {
        if (mag[j] <= threshold) continue;
        bool apex = true;
        for (std::size_t i = j - kApexReach; i <= j + kApexReach && apex; ++i)
            apex = i == j || mag[i] < mag[j];
        if (apex && leastReach > 0) {
            // Above the magnitudes about it by the threshold (a rolling
            // baseline's noise makes maxima of |S| above any level).
            double left = mag[j], right = mag[j];
            for (std::size_t i = j > kProminenceReach ? j - kProminenceReach : 0; i < j; ++i)
                left = std::min(left, mag[i]);
            for (std::size_t i = j + 1; i < std::min(n, j + kProminenceReach + 1); ++i)
                right = std::min(right, mag[i]);
            apex = mag[j] - std::max(left, right) > threshold;
        }
        if (apex) apexes.push_back(j);
    }
    // With leastReach, the kMostLines tallest only (each is fitted): the
    // cost stays bounded on a spectrum of countless spikes.
    double least = 0.0;
    if (leastReach > 0 && apexes.size() > kMostLines) {
        std::vector<double> heights;
        heights.reserve(apexes.size());
        for (const std::size_t j : apexes) heights.push_back(mag[j]);
        const auto nth = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() - kMostLines);
        std::nth_element(heights.begin(), nth, heights.end());
        least = *nth;
    }
    for (std::size_t a = 0; a < apexes.size(); ++a) {
        const std::size_t j = apexes[a];
        if (mag[j] < least) continue;
        // Half the distance to the nearest other line, in bins: the sums and
        // the baseline's points stay within it when leastReach asks for more
        // than half height.
        std::size_t gap = n;
        if (a > 0) gap = std::min(gap, j - apexes[a - 1]);
        if (a + 1 < apexes.size()) gap = std::min(gap, apexes[a + 1] - j);
        const std::size_t half = gap / 2;
        const double den = mag[j - 1] - 2.0 * mag[j] + mag[j + 1];
        const double delta =
            den < 0.0 ? std::clamp(0.5 * (mag[j - 1] - mag[j + 1]) / den, -0.5, 0.5) : 0.0;
        const double x = (static_cast<double>(j) + delta - static_cast<double>(n / 2)) / nd;
        // The bins symmetric about the centre (interpolated) out to half
        // height: their sum keeps the absorption and cancels the dispersion,
        // and averages the noise of a few bins.
        std::size_t reach = 0;
        while (reach < kSumReach && j > reach + 1 && j + reach + 2 < n &&
               mag[j - reach - 1] > 0.5 * mag[j] && mag[j + reach + 1] > 0.5 * mag[j])
            ++reach;
        // At least leastReach bins, while |S| keeps falling away from the
        // apex on both sides (not into a neighbour).
        while (reach < leastReach && reach + 2 < half && j > reach + 1 && j + reach + 2 < n &&
               mag[j - reach - 1] < mag[j - reach] && mag[j + reach + 1] < mag[j + reach])
            ++reach;
        const auto at = [&](double pos) {
            const double fl = std::floor(pos);
            const std::size_t i = static_cast<std::size_t>(fl);
            const double f = pos - fl;
            return i + 1 < n ? (1.0 - f) * b[i] + f * b[i + 1] : b[i];
        };
        const double centre = static_cast<double>(j) + delta;
        Complex sum = at(centre);
        for (std::size_t k = 1; k <= reach; ++k)
            sum += at(centre - static_cast<double>(k)) + at(centre + static_cast<double>(k));
        // Less the straight line through two points kEndWidths times as far
        // out: the baseline and the nearly straight tails of other lines
        // here. The line's own tails there are symmetric (their dispersion
        // cancels), so this takes absorption off only.
        double out = std::min({static_cast<double>(kEndWidths * (reach + 1)), centre - 1.0,
                               static_cast<double>(n) - 2.0 - centre});
        if (leastReach > 0) out = std::min(out, static_cast<double>(half));
        if (out > static_cast<double>(reach))
            sum -= static_cast<double>(2 * reach + 1) * 0.5 * (at(centre - out) + at(centre + out));
        if (leastReach > 0) {
            // Narrow lines of a few bins: the phase of a Lorentzian fitted
            // to the bins about the apex (a sum of bins there weights the
            // FID's first points, which a dead time distorts).
            const double fitted = LorentzPhase(
                b, n, centre, std::min<std::size_t>(kLorentzReach, half > 1 ? half - 1 : 1));
            if (!std::isnan(fitted)) {
                lines.push_back({x, fitted, mag[j]});
                continue;
            }
        }
        lines.push_back({x, std::arg(sum) / kRadPerDeg, mag[j]});
    }
    return lines;
}

// The phase residual of each line after `ph` and a straight-line fit of them.
// The fit is weighted by the height squared (the inverse of the phase's noise
// variance); lines off the fit by more than kOutlierDeg (overlapped lines, a
// distorted solvent line) are dropped and the fit is repeated. Without
// `slope` only the mean is fitted (one line suffices). Returns the correction
// to add, or none when the lines disagree (fewer than kFitLines kept with a
// slope, less than kFitShare of them, or a weighted scatter above
// kFitRmsDeg).
Phase LineFit(const std::vector<Line>& found, const Phase& ph, double pivot, bool slope) {
    struct Residual {
        double x, phase, weight;
    };
    std::vector<Residual> lines;
    for (const Line& l : found) {
        const double phase = Wrap180(l.phase + ph.zeroDeg + ph.firstDeg * l.x);
        lines.push_back({l.x - pivot, phase, l.height * l.height});
    }
    const std::size_t least = slope ? kFitLines : 1;
    if (lines.size() < least) return {};
    double a = 0.0, c = 0.0;
    std::vector<bool> used(lines.size(), true);
    for (int round = 0; round < 3; ++round) {
        double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (!used[k]) continue;
            const Residual& l = lines[k];
            sw += l.weight;
            sx += l.weight * l.x;
            sy += l.weight * l.phase;
            sxx += l.weight * l.x * l.x;
            sxy += l.weight * l.x * l.phase;
        }
        if (!(sw > 0.0)) return {};
        const double det = sw * sxx - sx * sx;
        // Lines too close together for a slope: the mean only.
        c = slope && det > 1e-9 * sw * sw ? (sw * sxy - sx * sy) / det : 0.0;
        a = (sy - c * sx) / sw;
        for (std::size_t k = 0; k < lines.size(); ++k)
            used[k] = std::abs(lines[k].phase - a - c * lines[k].x) < kOutlierDeg;
    }
    double rw = 0, rs = 0;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const double r = lines[k].phase - a - c * lines[k].x;
        if (std::abs(r) < kOutlierDeg) {
            ++kept;
            rw += lines[k].weight;
            rs += lines[k].weight * r * r;
        }
    }
    if (kept < least || static_cast<double>(kept) < kFitShare * static_cast<double>(lines.size()) ||
        !(rs <= kFitRmsDeg * kFitRmsDeg * rw))
        return {};
    return {-(a - c * pivot), -c};
}

// How well `ph` puts the lines in absorption whatever their sign: the
// height-weighted mean of cos^2 of each line's residual phase (1: every line
// pure absorption, up or down; 0.5 on average for random phases).
double Agreement(const std::vector<Line>& lines, const Phase& ph) {
    double w = 0.0, sum = 0.0;
    for (const Line& l : lines) {
        const double r = (l.phase + ph.zeroDeg + ph.firstDeg * l.x) * kRadPerDeg;
        w += l.height;
        sum += l.height * std::cos(r) * std::cos(r);
    }
    return w > 0.0 ? sum / w : 1.0;
}

// Whether the lines lie in one narrow group (a carbon with little but its
// solvent's multiplet above the noise): those further than kGroupGap from the
// tallest carry less than kOutsideShare of the lines' total height. Fewer
// than kFitLines lines tell nothing (a tall line with small ones below the
// sign-free fit's share of the tallest, broad lines that make no apex).
bool Narrow(const std::vector<Line>& lines) {
    if (lines.size() < kFitLines) return false;
    const Line& tallest =
        *std::max_element(lines.begin(), lines.end(),
                          [](const Line& a, const Line& b) { return a.height < b.height; });
    double total = 0.0, outside = 0.0;
    for (const Line& l : lines) {
        total += l.height;
        if (std::abs(l.x - tallest.x) > kGroupGap) outside += l.height;
    }
    return outside < kOutsideShare * total;
}

// The sign-free fit: theta(x) = a + c * (x - pivot) with each line's phase
// taken modulo 180 degrees (a negative line is a line in absorption too),
// weighted by the lines' heights. c is searched on a grid over the whole
// range (the resultant of the doubled residuals, |sum h exp(2i(t - theta))|,
// reaches the sum of the heights when every line fits), with a small
// penalty on |c| so that of fits nearly as good the gentler is taken (a steep
// ph1 can alias a few lines onto a straight line), refined by golden section,
// then by least squares on the folded residuals (outliers beyond kOutlierDeg
// dropped). With fewer than kFitLines lines, c = 0. Then the sign.
Phase SignFreeFit(const std::vector<Line>& lines, double pivot, bool narrow) {
    if (lines.empty()) return {};
    double total = 0.0;
    for (const Line& l : lines) total += l.height;
    // Targets: the correction that puts each line in absorption (mod 180).
    const auto resultant = [&](double c) {
        Complex acc;
        for (const Line& l : lines)
            acc += l.height * std::polar(1.0, 2.0 * (-l.phase - c * (l.x - pivot)) * kRadPerDeg);
        return acc;
    };
    double bestC = 0.0;
    double bestScore = std::abs(resultant(0.0));
    if (lines.size() >= kFitLines) {
        for (double c = -kMaxFirstDeg; c <= kMaxFirstDeg; c += kSignFreeStepDeg) {
            const double score =
                std::abs(resultant(c)) - kSteepPenalty * total * std::abs(c) / kMaxFirstDeg;
            if (score > bestScore) {
                bestScore = score;
                bestC = c;
            }
        }
        // Refine c by golden section within one grid step.
        double lo = bestC - kSignFreeStepDeg, hi = bestC + kSignFreeStepDeg;
        for (int i = 0; i < 40; ++i) {
            const double m1 = lo + 0.382 * (hi - lo), m2 = lo + 0.618 * (hi - lo);
            if (std::abs(resultant(m1)) > std::abs(resultant(m2)))
                hi = m2;
            else
                lo = m1;
        }
        bestC = std::clamp(0.5 * (lo + hi), -kMaxFirstDeg, kMaxFirstDeg);
    }
    double a = 0.5 * std::arg(resultant(bestC)) / kRadPerDeg;
    double c = bestC;
    // Least squares on the residuals folded into (-90, 90], with the slope
    // (`free`) or with c held; returns the slope's standard error (from the
    // scatter about the fit), infinite when the lines cannot give one.
    const auto refine = [&](bool free) {
        double error = INFINITY;
        std::vector<std::array<double, 3>> kept;  // x, y, weight
        for (int round = 0; round < 3; ++round) {
            kept.clear();
            double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (const Line& l : lines) {
                const double x = l.x - pivot;
                const double r = std::remainder(-l.phase - a - c * x, 180.0);
                if (std::abs(r) >= kOutlierDeg) continue;
                const double y = a + c * x + r;
                const double w = l.height * l.height;
                kept.push_back({x, y, w});
                sw += w;
                sx += w * x;
                sy += w * y;
                sxx += w * x * x;
                sxy += w * x * y;
            }
            if (!(sw > 0.0)) break;
            const double det = sw * sxx - sx * sx;
            if (free && kept.size() >= kFitLines && det > 1e-9 * sw * sw) {
                c = (sw * sxy - sx * sy) / det;
                a = (sy - c * sx) / sw;
                // The slope's standard error from the scatter about the fit.
                double chi = 0.0;
                for (const auto& [x, y, w] : kept) chi += w * (y - a - c * x) * (y - a - c * x);
                error = std::sqrt(chi / static_cast<double>(kept.size() - 2) * sw / det);
                // A slope beyond the range: the lines lie on no straight
                // line the range allows.
                if (!(std::abs(c) <= kMaxFirstDeg)) {
                    error = INFINITY;
                    break;
                }
            } else {
                error = INFINITY;
                a = (sy - c * sx) / sw;
            }
        }
        return error;
    };
    if (lines.size() >= kFitLines && !narrow) {
        const double error = refine(true);
        // ph1 = 0 when within the fit's error of it: of the phases the lines
        // allow, the gentlest (a steep ph1 from lines that barely fix it,
        // e.g. a multiplet's lines tilted by their neighbours' tails, is a
        // guess; the group delay left over is small).
        if (!(std::abs(c) > kSlopeErrors * error)) c = 0.0;
    } else {
        c = 0.0;
    }
    // The offset again with the slope held.
    a = 0.5 * std::arg(resultant(c)) / kRadPerDeg;
    refine(false);
    // The sign: most lines positive (by count: in a DEPT-135 the CH2 lines,
    // often fewer but taller than the CH and CH3 lines, come out negative),
    // the larger part of the heights on a tie.
    double up = 0.0;
    long count = 0;
    for (const Line& l : lines) {
        const double cosine = std::cos((l.phase + a + c * (l.x - pivot)) * kRadPerDeg);
        up += l.height * cosine;
        count += cosine > 0.0 ? 1 : -1;
    }
    if (count < 0 || (count == 0 && up < 0.0)) a += 180.0;
    return {a - c * pivot, c};
}

// The entropy's minimum (steps 1 to 4 of the opening comment).
Phase EntropyPhase(const Reduced& coarse, const Reduced& fine, double pivot, bool groups,
                   const std::vector<Line>& lines) {
    Criterion coarseF(coarse, pivot);
    Criterion fineF(fine, pivot);
    if (!groups) {
        // One group of lines: its phase only, refined with ph1 held at 0
        // (a simplex whose ph1 step is 0 stays on that line).
        Point p{coarseF.BestCentre(0.0), 0.0, 0.0};
        p = Simplex(coarseF, p, 20.0, 0.0, 0.5, 100);
        p = Simplex(fineF, p, 3.0, 0.0, 0.05, 150);
        // The lines' own phases where they agree, as below, their mean only.
        const Phase fix = LineFit(lines, {p.centre, 0.0}, pivot, false);
        return {p.centre + fix.zeroDeg, 0.0};
    }

    // 1. The grid over ph1.
    std::vector<Point> grid;
    for (double first = -kMaxFirstDeg; first <= kMaxFirstDeg; first += kGridStepDeg) {
        const double centre = coarseF.BestCentre(first);
        grid.push_back({centre, first, coarseF(centre, first)});
    }
    std::vector<Point> minima;
    for (std::size_t i = 0; i < grid.size(); ++i)
        if ((i == 0 || grid[i].value <= grid[i - 1].value) &&
            (i + 1 == grid.size() || grid[i].value <= grid[i + 1].value))
            minima.push_back(grid[i]);
    const auto byValue = [](const Point& a, const Point& b) { return a.value < b.value; };
    std::sort(minima.begin(), minima.end(), byValue);
    if (minima.size() > kCandidates) minima.resize(kCandidates);

    // 2. and 3. Both orders refined: the best on the coarse spectrum, then on
    // the fine one.
    Point best{0.0, 0.0, INFINITY};
    for (const Point& m : minima) {
        const Point p = Simplex(coarseF, m, 20.0, kGridStepDeg, 0.5, 100);
        if (p.value < best.value) best = p;
    }
    best = Simplex(fineF, best, 3.0, 3.0, 0.05, 150);
    double first = std::clamp(best.first, -kMaxFirstDeg, kMaxFirstDeg);
    Phase found{best.centre - first * pivot, first};
    // 4. The line-by-line fit, where the lines agree on it.
    const Phase fix = LineFit(lines, found, pivot, true);
    found.zeroDeg += fix.zeroDeg;
    found.firstDeg = std::clamp(found.firstDeg + fix.firstDeg, -kMaxFirstDeg, kMaxFirstDeg);
    return found;
}

}  // namespace

Phase AutoPhase(const Spectrum& s) {
    // A spectrum stored without its imaginary part (a processed 1r without
    // its 1i) has no phase left to find: any rotation would only scale the
    // real part down and make up an imaginary one. Nor has one with values
    // that are not numbers.
    bool imaginary = false;
    for (const Complex& b : s.bins()) {
        if (!std::isfinite(b.real()) || !std::isfinite(b.imag())) return {};
        imaginary = imaginary || b.imag() != 0.0;
    }
    if (!imaginary) return {};
    if (s.size() < 8) return {AutoPhaseZero(s, 0.0), 0.0};
    const Complex base = Baseline(s);
    const Reduced coarse = Reduce(s, kCoarseBins, base);
    if (!(coarse.energy > 0.0)) return {AutoPhaseZero(s, 0.0), 0.0};
    const Reduced fine = Reduce(s, kFineBins, base);
    const auto [pivot, groups] = Layout(coarse);
    const std::vector<Line> strong = FindLines(s, base, kLineSigmas, 0);
    const std::vector<Line> lines = FindLines(s, base, kSignFreeSigmas, kSignFreeReach);
    // Lines in one narrow group cannot fix ph1 for either method.
    const bool narrow = Narrow(lines);
    const Phase entropy = EntropyPhase(coarse, fine, pivot, groups && !narrow, strong);
    const double ea = Agreement(lines, entropy);
    Phase chosen = entropy;
    const Phase signFree = SignFreeFit(lines, pivot, narrow);
    const double sa = Agreement(lines, signFree);
    // A, where it reaches the mark; or where neither does but A puts the
    // lines in absorption at least as well with a gentle ph1 and B's is
    // steep (the group delay removed, little ph1 is left: B's 88 degrees on
    // a 31P of three lines and the wiggles beside them was not the lines').
    const bool steepOnly = std::abs(entropy.firstDeg) > kGentleFirstDeg &&
                           std::abs(signFree.firstDeg) <= kGentleFirstDeg;
    if (lines.size() >= kFitLines && sa >= ea + kAgreementMargin &&
        (sa >= kSignFreeAgreement || steepOnly))
        chosen = signFree;
    return {Wrap180(chosen.zeroDeg), chosen.firstDeg};
}

}  // namespace orl::dsp
