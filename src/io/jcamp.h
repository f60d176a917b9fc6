// The JCAMP-DX reader: a 1D NMR FID stored as a table of tuples (a real and
// an imaginary page), or a 1D NMR spectrum (an XYDATA table, or a table of
// tuples with a real and perhaps an imaginary page), alone or as one block of
// a LINK file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/openfile.h"
#include "dsp/workcontrol.h"
#include "io/acquisition.h"

namespace orl::io {

// The format's name in records and messages.
inline constexpr char kJcampName[] = "JCAMP-DX";

// The largest file the reader takes in (it reads the whole text at once).
inline constexpr std::uint64_t kJcampMaxBytes = std::uint64_t{256} << 20;

// Whether the first bytes of a file are JCAMP-DX: after an optional UTF-8
// byte-order mark, blank lines and `$$` comment lines, the first line starts
// with `##`, a label and `=`.
bool LooksLikeJcamp(std::string_view head);

// Reads the 1D NMR FID, else the 1D NMR spectrum, of a JCAMP-DX file, opened
// already (OpenDataFile).
//
// What is read of an FID:
//  - labels are compared without case, blanks, `-`, `_` and `/`; `$$` starts
//    a comment anywhere on a line; `##TITLE=` opens a block and `##END=`
//    closes it, so the FID block of a LINK file is found among the others
//    (a LINK file with an FID and a spectrum gives the FID);
//  - the block's `##NTUPLES=` table: SYMBOL, VAR_FORM, VAR_DIM, FACTOR,
//    FIRST, LAST per column; one `##DATA TABLE= (X++(R..R))` page and one
//    `(X++(I..I))` page, told apart by their symbol; each page holds exactly
//    VAR_DIM values in AFFN or any ASDF form (SQZ, DIF, DUP; the Y check
//    that repeats the last value of a line ending in DIF is verified and
//    dropped), times the column's FACTOR;
//  - values: re, im pairs (kComplexPairs), as stored (no conjugation);
//  - dwell: 1/$SW_h, else the X column's (LAST - FIRST)/(VAR_DIM - 1);
//  - MHz: `.OBSERVE FREQUENCY` (else $SFO1); nucleus: `.OBSERVE NUCLEUS`
//    (else $NUC1); title: the block's TITLE;
//  - group delay: $DIGMOD 0 gives 0; $GRPDLY > 0; else the $DSPFVS/$DECIM
//    table of the Bruker digitiser;
//  - carrier ppm: ($MHz - $SF)/$SF, else $OFFSET - SW/(2 $SF), else from
//    `.SHIFT REFERENCE` (point, ppm), point 1 being +SW/2.
// What is read of a spectrum (DataDomain::kFrequency):
//  - `##XYDATA= (X++(Y..Y))` with NPOINTS, FIRSTX, LASTX, XUNITS and
//    YFACTOR, real values only (the imaginary part 0, with a warning); or the
//    NTUPLES table with an X column (FIRST, LAST, UNITS) and R and I pages
//    (VAR_DIM, FACTOR); any ASDF form, or AFFN;
//  - the points evenly spaced from FIRSTX to LASTX (never the X printed on
//    each line, nor DELTAX), turned to run from the lowest frequency to the
//    highest; a file that Bruker's software wrote holds minus the imaginary
//    part, which is turned back;
//  - MHz: $SF when given, else `.OBSERVE FREQUENCY`, else $SFO1; X in PPM,
//    or in HZ placed by $OFFSET (the ppm of the highest point), else by
//    `.SHIFT REFERENCE` (a point in file order and its ppm), else as Hz from
//    0 ppm; dwell 1 / (points x spacing); the carrier is bin N/2.
// Both: record.stored from $WDW (1 exponential, 2 Gaussian, 0 none), $LB,
// $GB, $SI (the transform size) and $PHC0/$PHC1 (ph0 = -PHC0 - PHC1/2, ph1 =
// PHC1), when any of them is there.
// Raises ReadError "FILE: ..." (one English sentence) for a 2D or pseudo-2D
// block, non-uniform sampling, a real-only FID, a malformed or inconsistent
// table, a value count other than declared, a spectrum axis without units or
// spacing, a block of more than 100000 labels or blocks nested more than 64
// deep, or a file larger than kJcampMaxBytes. The declared sizes are
// checked against the file's size before anything is allocated; the memory
// taken is the file's text, the values read and a little per label of the
// blocks kept (the first, the first FID and the first spectrum; a label kept
// once in a block, but for those of its tables).
// `control`: cancel flag (dsp::Cancelled) and progress.
Acquisition ReadJcampFile(const RegularFile& file, const std::string& path,
                          const dsp::WorkControl& control);

// The same for a path.
Acquisition ReadJcampFile(const std::string& path);

// The same rules applied to text already in memory; `name` stands for FILE in
// the messages and is the record's sourcePath.
Acquisition ParseJcampText(std::string_view text, const std::string& name,
                           const dsp::WorkControl& control = dsp::WorkControl());

}  // namespace orl::io
