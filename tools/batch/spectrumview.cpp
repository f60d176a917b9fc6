#include "spectrumview.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <memory>

#include "inspect/inspecttraces.h"
#include "plotview/plotrender.h"

namespace orl::batch {

PhasedSpectrum::PhasedSpectrum(const dsp::Spectrum& s, const dsp::Phase& p) {
    dsp::ApplyPhase(s, p, re_, im_);
    s.Magnitude(abs_);
    arrays_.count = s.size();
    arrays_.x0 = s.empty() ? 0.0 : s.FrequencyOf(0);
    arrays_.dx = s.empty() ? 1.0 : s.BinWidthHz();
    arrays_.re = re_;
    arrays_.im = im_;
    arrays_.abs = abs_;
}

PaintFn SpectrumViewPainter(const DomainArrays& spectrum, double mhz, double carrierPpm) {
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
    auto scratch = std::make_shared<RenderScratch>();
    return [traces, view, scratch](QPainter& p, const QRect& r) { RenderInspectView(p, r, *traces, view, *scratch); };
}

QByteArray PictureBytes(PictureKind kind, QSize size, const PaintFn& paint) {
    if (kind == PictureKind::kSvg) return SvgBytes(size, paint);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (kind == PictureKind::kPng) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            paint(p, image.rect());
        }
        if (!image.save(&buffer, "PNG")) throw ExportError("the PNG picture could not be encoded");
        return bytes;
    }
    {
        // One page of exactly the picture's size: 1 pixel = 1 point.
        QPdfWriter pdf(&buffer);
        pdf.setResolution(72);
        pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(size), QPageSize::Point), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
        pdf.setTitle(QStringLiteral("Orlinde plot"));
        QPainter p(&pdf);
        paint(p, QRect(QPoint(0, 0), size));
    }
    return bytes;
}

}  // namespace orl::batch
