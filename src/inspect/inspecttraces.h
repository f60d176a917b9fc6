// The traces of the inspect window's two views, made of the model's arrays:
// the time view's re, im and |z| (each always in the readout) and, while
// shown, the window over the FID; the spectrum view's re and |S| (each only
// when the model keeps it). The traces view the arrays; they stay valid until
// the model changes them.
#pragma once

#include <span>

#include "inspect/inspectmodel.h"
#include "plotview/plotrender.h"

namespace orl {

TraceList TimeTraces(const DomainArrays& time, bool showRe, bool showIm, bool showAbs);
// The window over the FID (InspectModel::WindowCurve), one value a point of
// `time`, as the shown trace "window" in its own colour (a grey apart from
// the parts' colours).
Trace WindowTrace(const DomainArrays& time, std::span<const double> curve);
TraceList SpectrumTraces(const DomainArrays& spectrum, bool showRe, bool showAbs);

}  // namespace orl
