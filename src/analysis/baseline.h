// Baseline correction of a spectrum's real part: a polynomial fitted to the
// baseline regions, or a smooth curve that follows a rolling baseline under
// the lines (asymmetric least squares). Each returns the baseline, one value
// a point, to draw it and to subtract it.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/axis.h"

namespace orl::analysis {

inline constexpr int kMaxBaselineOrder = 6;

// A polynomial over the points 0..points-1 of a spectrum in Chebyshev form:
// p(i) = sum_k c_k T_k(x), x = 2 i / (points - 1) - 1 in [-1, 1].
struct ChebyshevPolynomial {
    std::vector<double> coefficients;
    std::size_t points = 0;
    // The points the polynomial was fitted over, from the first point of
    // its regions to the last: beyond them it is not extrapolated but held
    // at its value at the nearer end (a polynomial grows fast beyond its
    // data). Empty (the default): the polynomial everywhere.
    Region fitted;

    double operator()(double index) const;
    // p at every point 0..points-1.
    std::vector<double> Values() const;
    // The same into `out` (points values, else AnalysisError), e.g. over a
    // buffer no longer needed.
    void ValuesInto(std::span<double> out) const;
    // The same, and y minus them into `corrected` in the same pass unless
    // it is empty (y and a nonempty corrected of points values, else
    // AnalysisError).
    void ValuesInto(std::span<double> out, std::span<const double> y,
                    std::span<double> corrected) const;
    // p at the points first..first + out.size() - 1 into out (within
    // 0..points-1, else AnalysisError).
    void ValuesAt(std::size_t first, std::span<double> out) const;

private:
    // out[j], the value at point first + j, held beyond `fitted` (and
    // corrected[j] = y[j] - out[j] there, unless corrected is empty).
    void HoldEnds(std::span<double> out, std::size_t first, std::span<const double> y,
                  std::span<double> corrected) const;
};

// The least-squares polynomial of `order` (0..6) through the points of
// `regions` (clipped to y). The fit runs on the scaled x in [-1, 1] in the
// Chebyshev basis, whose normal equations stay well conditioned; their sums
// are taken exactly over short chunks of points from the chunk's moments
// sum y u^j (u the offset from the chunk's centre, j <= order) in double,
// the chunks added up in long double, and the system is solved by Cholesky
// in long double. Raises AnalysisError for an order outside 0..6 and for
// fewer points than order + 1.
ChebyshevPolynomial FitPolynomialBaseline(std::span<const double> y,
                                          std::span<const Region> regions, int order);

// FitPolynomialBaseline sets `fitted` to the span of its regions: the
// polynomial is held at its end values beyond them.
//
// FitPolynomialBaseline's values at every point of y.
std::vector<double> PolynomialBaseline(std::span<const double> y, std::span<const Region> regions,
                                       int order);

struct AlsOptions {
    // The smoothness (Eilers' lambda) on the point grid of y: the baseline
    // bends on a scale of about lambda^(1/4) points. 0: (n / 100)^4, a
    // baseline that rolls over a few hundredths of the spectrum at the most.
    double lambda = 0.0;
    // The weight of the points above the baseline (those below weigh 1 - p).
    double p = 0.001;
    // The half width of the noise band of the final rounds, in noise sigmas
    // (NoiseSigma); 0: no final rounds.
    double signalSigmas = 3.0;
    // The most reweighting rounds; it stops earlier when no weight changes.
    int iterations = 20;
    // The smoother runs on the means of blocks of points when there are
    // more than maxPoints points or the smoothness scale lambda^(1/4) spans
    // more than 64 points: blocks of ceil(n / maxPoints) points, or more so
    // that the scale spans at most 64 blocks (at least 16 blocks in all),
    // with lambda / block^4 (the same curve on the coarser grid); the result
    // is interpolated linearly between the blocks' centres. The baseline is
    // far smoother than a block, and the solve keeps its accuracy.
    std::size_t maxPoints = 16384;
};

// The baseline of y by asymmetric least squares (Eilers' Whittaker smoother
// with asymmetric weights): z minimises
//     sum_i w_i (y_i - z_i)^2 + lambda sum_i (z_i - 2 z_{i+1} + z_{i+2})^2,
// w_i = p where y_i > z_i, else 1 - p, the weights renewed from each
// solution until they stay. Such a curve runs along the bottom of the noise
// band, and a large line's flanks, weighing p over many points, still lift
// it under the line; so it is then moved to the centre of the residuals
// (their median, refined by the mean of those within 3 sigma), and a few
// more rounds weigh each point 1 within signalSigmas noise sigmas of the
// curve and 0 beyond: the curve then follows the middle of the noise and
// passes under the lines as the smoother's spline would.
//
// The system (W + lambda D'D) z = W y is pentadiagonal, symmetric and
// positive definite; it is solved by a banded LDL' factorisation written
// here, O(n) per round (LAPACK's dpbsv of liblapack would do the same; a
// five-wide band is a dozen lines and no Fortran dependency). In double it
// loses the weights' information when lambda on its grid grows large
// against the weights (garbage was measured from lambda 1e11 with p 0.001),
// which the blocks above prevent. Raises AnalysisError for p outside
// (0, 1), a negative lambda or fewer than 1 iteration.
std::vector<double> AlsBaseline(std::span<const double> y, const AlsOptions& options = {});

// AlsBaseline's curve before it is spread over every point: on the point
// grid its values (knots empty), else its values at the blocks' centres
// (knots, fractional indices), linear between them and extended linearly
// beyond the outer ones. Kept in this form, the curve's sums over runs of
// points cost one step a block rather than a point.
struct AlsCurve {
    std::vector<double> knots;
    std::vector<double> values;
    std::size_t points = 0;

    // The curve at every point 0..points-1 (AlsBaseline's result).
    std::vector<double> Values() const;
    // The sums of the curve over the blocks [b * block, (b + 1) * block)
    // (the last one clipped to the points), into out (one a block).
    void BlockSums(std::size_t block, std::span<double> out) const;
};

// The smooth baseline through the points of `regions` only (the points
// found free of signals, SignalFreeRegions): Eilers' Whittaker smoother with
// weight 1 on those points and 0 elsewhere, solved once, so that it follows
// a rolling baseline between the lines and passes under them, broad ones
// too, by the smoother's spline, whatever their sign (no asymmetry that
// takes negative lines for baseline). Beyond the first and the last region
// it is held at its value there, not extrapolated. lambda as AlsOptions
// (0: (n / 100)^4) on the grid of y, run on block means over long spectra
// as AlsBaseline does (each block weighed by its share of region points,
// valued at their mean). Raises AnalysisError for a negative lambda and
// for regions of fewer than 3 points.
AlsCurve MaskedWhittakerCurve(std::span<const double> y, std::span<const Region> regions,
                              double lambda = 0.0, std::size_t maxPoints = 16384);

// AlsBaseline as an AlsCurve (the same checks and errors).
AlsCurve AlsBaselineCurve(std::span<const double> y, const AlsOptions& options = {});

// y minus the baseline, point by point (the sizes must match, else
// AnalysisError).
std::vector<double> SubtractBaseline(std::span<const double> y, std::span<const double> baseline);
void SubtractBaselineInPlace(std::span<double> y, std::span<const double> baseline);

}  // namespace orl::analysis
