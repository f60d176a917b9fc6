// A Bruker experiment from its folder to a painted spectrum, as the inspect
// window shows it: read with io::Open, FID and spectrum made by the model,
// the spectrum's real part laid out on the referenced ppm axis and painted
// into an image of the plot's size. Shared by the open-to-paint benchmark and
// the program that makes the manual's picture.
#pragma once

#include <QImage>
#include <QPainter>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "dsp/phase.h"
#include "dsp/processor.h"
#include "inspect/inspectmodel.h"
#include "inspect/inspecttraces.h"
#include "io/bruker.h"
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

// A number of pdata/1/procs, when the file and the key are there.
inline std::optional<double> ProcsNumber(const std::string& folder, const std::string& key) {
    std::ifstream in(folder + "/pdata/1/procs", std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto entries = orl::io::ParseBrukerParameters(text);
    const auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    std::istringstream number(it->second);
    double v = 0;
    if (!(number >> v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Whether the processing chain removes the group delay it is given (it
// changes the spectrum of the model's FID).
inline bool ChainRemovesGroupDelay(const orl::InspectModel& model, double gd) {
    if (!(gd > 0) || model.Fid().empty()) return false;
    orl::dsp::SpectrumProcessor processor;
    orl::dsp::ProcessingParams p;
    const orl::dsp::Spectrum plain = processor.Run(model.Fid(), p);
    p.groupDelayPoints = gd;
    const orl::dsp::Spectrum removed = processor.Run(model.Fid(), p);
    return plain.bins() != removed.bins();
}

// What the instrument's processing recorded in procs, as this program's
// parameters: LB, SI and the phases PHC0, PHC1. The group delay goes to the
// chain when it removes it, with the residual phase
//   ph0 = -PHC0 - PHC1/2, ph1 = PHC1;
// else the whole delay is part of the phase:
//   ph0 = -PHC0 - 180 GD - PHC1/2, ph1 = 360 GD + PHC1.
struct VendorProcessing {
    orl::dsp::ProcessingParams params;
    orl::dsp::Phase phase;
    bool delayInChain = false;
};
inline VendorProcessing FromProcs(const std::string& folder, const orl::InspectModel& model) {
    VendorProcessing out;
    const double gd = model.Record().groupDelayPoints.value_or(0.0);
    const double phc0 = ProcsNumber(folder, "PHC0").value_or(0.0);
    const double phc1 = ProcsNumber(folder, "PHC1").value_or(0.0);
    out.params.removeDcOffset = true;
    out.params.lineBroadeningHz = ProcsNumber(folder, "LB").value_or(0.0);
    const std::size_t points = model.Fid().size();
    const double si = ProcsNumber(folder, "SI").value_or(0.0);
    out.params.zeroFillFactor = 1;
    if (points > 0 && si > 0) {
        // The zero fill that reaches SI, and SI itself where the chain takes it.
        for (int f : {1, 2, 4})
            if (static_cast<double>(orl::dsp::ZeroFilledSize(points, f)) <= si) out.params.zeroFillFactor = f;
        out.params.transformSize = static_cast<std::size_t>(si);
    }
    out.delayInChain = ChainRemovesGroupDelay(model, gd);
    if (out.delayInChain) {
        out.params.groupDelayPoints = gd;
        out.phase = {-phc0 - phc1 / 2, phc1};
    } else {
        out.phase = {-phc0 - 180 * gd - phc1 / 2, 360 * gd + phc1};
    }
    out.phase.zeroDeg = std::remainder(out.phase.zeroDeg, 360.0);
    return out;
}

}  // namespace benchview
