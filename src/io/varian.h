// The Varian / Agilent experiment folder: `fid` (the binary FID) beside
// `procpar` (the parameter text), and an optional `text` (the title).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/workcontrol.h"
#include "io/acquisition.h"

namespace orl::io {

// The format's name in records and messages.
inline constexpr char kVarianFidName[] = "Varian FID";

// Whether `path` names a Varian experiment: a folder holding `procpar`, a file
// named `procpar`, or a file named `fid` with a `procpar` beside it. Looks at
// names and entries only, reads nothing, raises nothing.
bool IsVarianPath(const std::string& path);

// Reads the 1D FID of the experiment at `path` (the folder, or its `fid` or
// `procpar`). The record holds the values in file order as complex pairs,
// conjugated (re, -im), so that higher frequencies lie at higher ppm as in
// every reader; the dwell time 1/sw, sfrq, the carrier's ppm
// (sw/2 - rfl + rfp)/sfrq, the nucleus (tn "H1" -> "1H"), the title (the
// `text` file). There is no group delay to remove.
//
// `fid`: big-endian; a 32-byte file header (nblocks, ntraces, np, ebytes,
// tbytes, bbytes as int32; vers_id, status as int16; nbheaders as int32), then
// per block nbheaders 28-byte block headers and ntraces x np values: float32
// (status 0x8), else int32 (0x4), else int16.
//
// Raises ReadError naming the file at fault (FILE is the folder joined with
// `fid` or `procpar`): 2D or arrayed data (nblocks or ntraces above 1, ni,
// ni2, ni3 or arraydim above 1, hypercomplex status), a processed spectrum, an
// odd value count (real-only data), an unknown data type, a header whose sizes
// disagree, a file shorter than its header says, a value that is not finite,
// a parameter text that does not parse. Sizes are checked against the file
// before anything is allocated. Checks `control`'s cancel flag while reading
// (dsp::Cancelled) and reports progress.
Acquisition ReadVarianFid(const std::string& path, const dsp::WorkControl& control);
Acquisition ReadVarianFid(const std::string& path);

// The parameters of a procpar text: each name with its values (strings
// without their quotes). Each entry is a name and 10 attribute fields, a
// count and that many values, an enumeration count and that many values;
// quoted strings may span lines and escape a character with a backslash.
// Raises ReadError "NAME: ..." when the text does not follow that shape.
std::map<std::string, std::vector<std::string>> ParseProcpar(std::string_view text,
                                                             const std::string& name);

}  // namespace orl::io
