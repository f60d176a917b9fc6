// A Bruker experiment from its folder to a painted spectrum, as the inspect
// window shows it: read with io::Open, FID and spectrum made by the model,
// the spectrum's real part laid out on the referenced ppm axis and painted
// into an image of the plot's size. Shared by the open-to-paint benchmark and
// the program that makes the manual's picture.
#pragma once

#include <QImage>
#include <QPainter>


#include "dsp/phase.h"
#include "dsp/processor.h"
#include "inspect/inspectmodel.h"
#include "inspect/inspecttraces.h"
#include "io/open.h"
#include "plotview/plotrender.h"

namespace benchview {

// About the plot's size in the inspect window at its first size (1000 x 640).
inline const QSize kPlotSize(760, 560);

// The spectrum view of the model's spectrum (real part) on the ppm axis that
// the record references, all of it shown.
inline orl::ViewState PpmView(const orl::io::Acquisition& record, const orl::TraceList& traces) {
    orl::ViewState v;
    v.axis = orl::XAxisKind::Ppm;
    v.mhz = record.spectrometerMHz;
    v.carrierPpm = record.carrierPpm.value_or(0.0);
    v.showLegend = false;
    orl::FitView(traces, v);
    return v;
}

// Paints the model's spectrum (real part) into `image`, on the ppm axis.
inline void PaintSpectrum(const orl::InspectModel& model, QImage& image, orl::RenderScratch& scratch) {
    const orl::TraceList traces = orl::SpectrumTraces(model.SpectrumArrays(), true, false);
    const orl::ViewState v = PpmView(model.Record(), traces);
    QPainter p(&image);
    orl::RenderInspectView(p, image.rect(), traces, v, scratch);
}

// The processing the record stores (procs: window, SI, phases) with the
// record's group delay removed by the chain; without stored processing, the
// default processing and the automatic phase.
struct VendorProcessing {
    orl::dsp::ProcessingParams params;
    orl::dsp::Phase phase;
    bool stored = false;
};
inline VendorProcessing StoredOrDefault(orl::InspectModel& model) {
    const orl::io::Acquisition& record = model.Record();
    const double gd = record.groupDelayPoints.value_or(0.0);
    VendorProcessing out;
    if (record.stored) {
        out.params = record.stored->params;
        out.params.groupDelayPoints = gd;
        out.phase = record.stored->phase;
        out.stored = true;
        return out;
    }
    out.params = orl::dsp::DefaultProcessing(gd);
    model.SetProcessing(out.params);
    out.phase = model.AutoPhase();
    return out;
}

}  // namespace benchview
