// The reader of JEOL Delta data files (.jdf): one-dimensional complex FIDs.
#pragma once

#include <string>
#include <string_view>

#include "core/openfile.h"
#include "dsp/workcontrol.h"
#include "io/acquisition.h"

namespace orl::io {

// The format's name in records and messages.
inline constexpr char kJeolDeltaName[] = "JEOL Delta";

// Whether the first bytes are those of a JEOL Delta file ("JEOL.NMR").
bool LooksLikeJeolDelta(std::string_view head);

// Reads a JEOL Delta file opened already (OpenDataFile) into its record.
//
// Read: one dimension, a complex time axis, float64 or float32 values in
// either byte order; the valid points (first to last valid point of the
// header) in file order as re, im pairs, conjugated (re, −im) so that the
// spectrum comes out as from the other formats. From the parameters: the
// dwell time (1/X_SWEEP, else the header's time axis), the carrier in MHz
// (X_FREQ, the frequency of 0 ppm, moved by X_OFFSET), the carrier's ppm
// (X_OFFSET), the nucleus (X_DOMAIN, "Proton" given as "1H"), the delay in
// points from the FID's start to its first point (the digital filter's,
// from `factors` and `orders`, less the time the data set records before
// the first point: ACQ_DELAY and 2/pi of the excitation pulse X_PULSE) and
// the header's title.
//
// Raises ReadError "FILE: ..." (one English sentence) for a file that ends
// inside its header, parameters or data, an inconsistent header, more than
// one dimension, a real or otherwise non-complex axis, a processed spectrum
// (an axis that is not time), and an unknown data type or byte order. The
// sizes are checked against the file before anything is allocated. Checks
// `control`'s cancel flag (dsp::Cancelled) and reports the part read.
Acquisition ReadJeolDelta(const RegularFile& file, const std::string& path, const dsp::WorkControl& control);

// The same, opening `path` first.
Acquisition ReadJeolDeltaFile(const std::string& path);

}  // namespace orl::io
