// The Bruker processed spectrum: `pdata/<n>/1r` (real part), `1i`
// (imaginary part) and `procs` (their parameters) of an experiment folder.
#pragma once

#include <string>

#include "dsp/workcontrol.h"
#include "io/acquisition.h"

namespace orl::io {

// The format's name in records and messages.
inline constexpr char kBrukerSpectrumName[] = "Bruker processed spectrum";

// Whether `path` is a processing folder (`pdata/<n>`, holding `procs` and
// `1r`) or its `1r`, `1i` or `procs` file. Never raises; reads no data.
bool LooksLikeBrukerSpectrumPath(const std::string& path);

// The processing folder of the experiment folder `experiment` whose spectrum
// is read when there is no fid: `pdata/1` when it holds `1r` and `procs`,
// else the lowest-numbered `pdata/<n>` that does; empty when none does.
std::string BrukerSpectrumFolder(const std::string& experiment);

// Reads the processed spectrum that `path` names (as
// LooksLikeBrukerSpectrumPath accepts it).
//
// The record is DataDomain::kFrequency: complex pairs from the lowest to the
// highest frequency, bin j = 1r[(SI - j) mod SI] - i 1i[(SI - j) mod SI]
// (int32 values times 2^NC_proc, float64 values as stored); dwell 1/SW_p, the
// spectrometer frequency SF (the MHz of 0 ppm), the carrier's ppm OFFSET -
// SW_p / (2 SF) (OFFSET being the ppm of 1r[0]); the nucleus from the
// experiment's acqus when there is one; the title of the folder's `title`;
// nyquistAtTop for an even SI (1r[0] is bin 0 at -SW_p / 2, and at OFFSET).
// A missing `1i` gives an imaginary part of 0 and a warning.
//
// Raises ReadError naming `path` for a 2D processed spectrum (2rr, PPARMOD
// >= 1), a missing or inconsistent parameter (SI, SF, OFFSET, SW_p, BYTORDP,
// DTYPP, NC_proc), a `1r` or `1i` shorter than SI values, one that is mostly
// the holes of a sparse file (CheckDataPresent), values that need more memory
// than the process has (CheckValuesFit, before they are allocated), a value
// that is not finite. Checks `control`'s cancel flag while decoding.
Acquisition ReadBrukerSpectrumPath(const std::string& path, const dsp::WorkControl& control);

// The same for the processing folder `folder`, the messages and the record
// naming `shownPath` instead (the experiment the user chose).
Acquisition ReadBrukerSpectrumFolder(const std::string& folder, const std::string& shownPath,
                                     const dsp::WorkControl& control);

}  // namespace orl::io
