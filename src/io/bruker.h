// The Bruker experiment folder: `acqus` (the parameters used), `fid` (the
// 1D time-domain data) and, when present, `pdata/1/procs` and
// `pdata/1/title`.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "dsp/workcontrol.h"
#include "io/acquisition.h"

namespace orl::io {

// The format's name in records and messages.
inline constexpr char kBrukerName[] = "Bruker FID";

// Whether `path` is a Bruker experiment folder, a folder holding exactly
// such folders one level down (`name/` for `name/10/`), or the `fid`, `ser`
// or `acqus` file of one. Never raises; reads no data.
bool LooksLikeBrukerPath(const std::string& path);

// Reads the experiment that `path` names (as LooksLikeBrukerPath accepts
// it). The record holds the TD values of `fid` in file order as re,im pairs
// (int32 values times 2^NC, float64 values as stored), the dwell time 1/SW_h,
// SFO1 in MHz, the carrier's ppm ((SFO1 - SF)/SF with SF from
// pdata/1/procs, else O1/BF1), the digital filter's group delay, the
// nucleus and the title of pdata/1/title.
//
// Raises ReadError naming `path` for a 2D or pseudo-2D experiment (`ser`,
// `acqu2s`, PARMODE >= 1), non-uniform sampling (FnTYPE 2), a real-only
// acquisition (AQ_mod 0 or 2), a data type other than int32 or float64, a
// missing `fid` (unless a processed spectrum is there: then that is read, see
// ReadBrukerSpectrumFolder), a missing or inconsistent parameter (TD, SW_h, BYTORDA, ...)
// and a folder holding several experiments. A `fid` shorter than TD is read
// as far as it goes, with a warning; one longer (padding) is read to TD.
// Checks `control`'s cancel flag while decoding (dsp::Cancelled).
Acquisition ReadBrukerPath(const std::string& path, const dsp::WorkControl& control);

// The group delay of Bruker's digital filter in complex points, from the
// parameters as acqus (or a JCAMP-DX export's $-labels) gives them: 0 for
// DIGMOD 0, GRPDLY when above 0, else the delay of the DSPFVS and DECIM table;
// nullopt when they do not tell.
std::optional<double> BrukerGroupDelay(std::optional<double> digmod, std::optional<double> grpdly,
                                       std::optional<double> dspfvs, std::optional<double> decim);

// The `##$KEY= value` entries of a parameter file (acqus, procs): numbers and
// words as written (trimmed), strings without their <>, arrays as their
// "(0..N)" text only. The first entry of a key wins. Exposed for the tests.
std::map<std::string, std::string> ParseBrukerParameters(std::string_view text);

}  // namespace orl::io
