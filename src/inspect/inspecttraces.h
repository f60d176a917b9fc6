// The traces of the inspect window's two views, made of the model's arrays:
// the time view's re, im and |z| (each always in the readout), the spectrum
// view's re and |S| (each only when the model keeps it). The traces view the
// arrays; they stay valid until the model changes them.
#pragma once

#include "inspect/inspectmodel.h"
#include "plotview/plotrender.h"

namespace orl {

TraceList TimeTraces(const DomainArrays& time, bool showRe, bool showIm, bool showAbs);
TraceList SpectrumTraces(const DomainArrays& spectrum, bool showRe, bool showAbs);

}  // namespace orl
