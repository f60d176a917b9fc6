// CSV text of a FID and of a spectrum.
#pragma once

#include <string>

#include "dsp/complexfid.h"
#include "dsp/phase.h"
#include "dsp/spectrum.h"

namespace orl::io {

// Header "t_s,re,im", then one row per point "t,re,im", LF line ends.
// Numbers in the shortest form that reads back to the same double
// (std::to_chars, C locale, e.g. "1e-05", "-0.25").
std::string TimeDomainCsv(const dsp::ComplexFid& fid);

// Header "f_Hz,re,im", then one row per bin from the most negative frequency
// up: the frequency and the phased bin (phase as in dsp::ApplyPhase).
std::string SpectrumCsv(const dsp::Spectrum& s, const dsp::Phase& p);

}  // namespace orl::io
