/*
 * Wraps the model's sample arrays as named and coloured traces for the plot. One helper fills
 * every trace, taking the x start and step from the arrays and the samples as a span, so nothing
 * is copied.
 */
#include "inspect/inspecttraces.h"

namespace orl {

namespace {

Trace Make(const QString& name, std::size_t colour, std::span<const double> y, const DomainArrays& a, bool shown,
           bool alwaysInReadout) {
    Trace t;
    t.name = name;
    t.colour = TraceColour(colour);
    t.y = y;
    t.x0 = a.x0;
    t.dx = a.dx;
    t.shown = shown;
    t.alwaysInReadout = alwaysInReadout;
    return t;
}

}  // namespace

// A part switched off is still listed, with its shown flag off, so that the readout can give its
// value.
TraceList TimeTraces(const DomainArrays& time, bool showRe, bool showIm, bool showAbs) {
    return {Make(QStringLiteral("re"), 0, time.re, time, showRe, true),
            Make(QStringLiteral("im"), 1, time.im, time, showIm, true),
            Make(QStringLiteral("|z|"), 2, time.abs, time, showAbs, true)};
}

Trace WindowTrace(const DomainArrays& time, std::span<const double> curve) {
    Trace t = Make(QStringLiteral("window"), 0, curve, time, true, false);
    t.colour = QColor(110, 110, 110);
    return t;
}

// The name "re" of the first trace matters: the window's AddOtherTraces looks for it before it
// adds other data sets.
TraceList SpectrumTraces(const DomainArrays& spectrum, bool showRe, bool showAbs) {
    TraceList traces;
    traces.reserve(2);
    // A part the model does not keep (empty) is not offered.
    if (!spectrum.re.empty())
        traces.push_back(Make(QStringLiteral("re"), 0, spectrum.re, spectrum, showRe, false));
    if (!spectrum.abs.empty())
        traces.push_back(Make(QStringLiteral("|S|"), 2, spectrum.abs, spectrum, showAbs, false));
    return traces;
}

}  // namespace orl
