/*
 * Turns a phased spectrum into a paint function and renders paint functions to picture bytes.
 * PhasedSpectrum owns the phased arrays, its DomainArrays view feeds SpectrumViewPainter, and the
 * resulting painter goes to PictureBytes.
 */
#include "spectrumview.h"

#include <QPainter>

#include <cmath>
#include <memory>

#include "inspect/inspecttraces.h"
#include "plotview/plotrender.h"

namespace orl::batch {

PhasedSpectrum::PhasedSpectrum(const dsp::Spectrum& s, const dsp::Phase& p) {
    dsp::ApplyPhase(s, p, re_, im_);
    s.Magnitude(abs_);
    // Must come last: the views refer to the three vectors, which have to be filled first and not
    // resized afterwards. Copying is deleted because a copy's views would still refer to the
    // source's vectors.
    arrays_ = SpectrumArraysOf(s, re_, im_, abs_);
}

PaintFn SpectrumViewPainter(const DomainArrays& spectrum, double mhz, double carrierPpm, Overlay overlay) {
    // An infinite frequency would pass the first test alone, so it too falls back to the Hz axis.
    const bool ppm = mhz > 0.0 && std::isfinite(mhz);
    ViewState view;
    view.axis = XAxisKind::FrequencyHz;
    if (ppm) {
        view.axis = XAxisKind::Ppm;
        view.mhz = mhz;
        view.carrierPpm = carrierPpm;
    }
    auto traces = std::make_shared<const TraceList>(SpectrumTraces(spectrum, true, false));
    FitView(*traces, view);
    // The labels stand in a row along the top: the lines stay below it.
    if (!overlay.peaks.empty()) view.ymax += 0.35 * (view.ymax - view.ymin);
    auto scratch = std::make_shared<RenderScratch>();
    auto marks = std::make_shared<const Overlay>(std::move(overlay));
    // Copies of the painter share the traces, marks and scratch, but each has its own view.
    return [traces, view, scratch, marks](QPainter& p, const QRect& r) {
        RenderInspectView(p, r, *traces, view, *scratch, *marks);
    };
}

QByteArray PictureBytes(PictureKind kind, QSize size, const PaintFn& paint) {
    if (kind == PictureKind::kSvg) return SvgBytes(size, paint);
    if (kind == PictureKind::kPdf) return PdfBytes(size, paint);
    QByteArray bytes = PngBytes(size, paint);
    // For PNG, empty bytes mean failure; raising here keeps a caller from writing an empty file.
    if (bytes.isEmpty()) throw ExportError("the PNG picture could not be encoded");
    return bytes;
}

}  // namespace orl::batch
