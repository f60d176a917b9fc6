// A complex free induction decay: points at equal dwell-time steps.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace orl::dsp {

// How the raw values of a file (in file order) become complex points.
enum class FidLayout {
    kComplexPairs,  // values 2k, 2k+1 are the real and imaginary part of point k
    kAsLoaded,      // every value is one real point, imaginary part 0
};

// The points are stored as two separate arrays (real, imaginary) so that a
// trace can be handed to the drawing code without copying. Point k lies at
// t = k * dwell seconds.
class ComplexFid {
public:
    ComplexFid() = default;
    // Raises DspError when the arrays differ in length or dwell is not a
    // finite positive number.
    ComplexFid(std::vector<double> re, std::vector<double> im, double dwellSeconds);

    // Builds the points from raw values in file order. Raises DspError for an
    // odd value count under kComplexPairs and for a bad dwell time.
    static ComplexFid FromValues(std::span<const double> values, FidLayout layout, double dwellSeconds);

    std::size_t size() const { return re_.size(); }
    bool empty() const { return re_.empty(); }
    double dwell() const { return dwell_; }
    double TimeOf(std::size_t k) const { return static_cast<double>(k) * dwell_; }

    const std::vector<double>& re() const { return re_; }
    const std::vector<double>& im() const { return im_; }
    std::complex<double> at(std::size_t k) const { return {re_[k], im_[k]}; }

    // |point k| for every point, into `out` (resized; its storage is reused).
    void Magnitude(std::vector<double>& out) const;

private:
    std::vector<double> re_;
    std::vector<double> im_;
    double dwell_ = 1.0;
};

}  // namespace orl::dsp
