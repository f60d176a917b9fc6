// The spectrum view of orlinde-batch: a phased spectrum's arrays, drawn as
// the inspect window draws its spectrum view, as SVG, PNG or PDF bytes.
#pragma once

#include <QByteArray>
#include <QSize>

#include <vector>

#include "dsp/phase.h"
#include "dsp/spectrum.h"
#include "inspect/inspectexport.h"
#include "inspect/inspectmodel.h"
#include "plotview/annotations.h"

namespace orl::batch {

// A spectrum phased once, with the arrays a plot of it shows.
class PhasedSpectrum {
public:
    PhasedSpectrum(const dsp::Spectrum& s, const dsp::Phase& p);
    PhasedSpectrum(const PhasedSpectrum&) = delete;
    PhasedSpectrum& operator=(const PhasedSpectrum&) = delete;
    // Views of the arrays kept here: bins from the lowest frequency up, x in Hz.
    const DomainArrays& Arrays() const { return arrays_; }

private:
    std::vector<double> re_, im_, abs_;
    DomainArrays arrays_;
};

// What the spectrum view is drawn with: the x axis in ppm from high to low
// when the spectrometer frequency is known (`mhz` > 0, the carrier at
// `carrierPpm`), else in Hz; the real part shown, fitted to the picture, and
// `overlay` over it (its arrays alive while the painter is used), with room
// above the tallest line for the peak labels when it has peaks.
PaintFn SpectrumViewPainter(const DomainArrays& spectrum, double mhz, double carrierPpm, Overlay overlay = {});

enum class PictureKind { kSvg, kPng, kPdf };

// The bytes of the picture of `size` pixels (PDF: points) that `paint` draws.
// Raises ExportError when the PNG cannot be encoded.
QByteArray PictureBytes(PictureKind kind, QSize size, const PaintFn& paint);

}  // namespace orl::batch
