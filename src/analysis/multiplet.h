// The readout of a first-order multiplet from its lines' positions in Hz.
//
// The centre of a first-order multiplet is the midpoint of its outermost
// lines: the lines lie symmetric about the chemical shift, so this is the
// mean of all lines when every line is there, and it stays right when an
// inner line is hidden or a line is missing in the middle. Intensities do
// not enter it (a roof effect would pull an intensity-weighted centre
// towards the coupling partner).
#pragma once

#include <span>
#include <vector>

#include "analysis/axis.h"

namespace orl::analysis {

struct Multiplet {
    double centreHz = 0.0;               // midpoint of the outermost lines
    std::vector<double> separationsHz;   // neighbour to neighbour, low to high
    double spanHz = 0.0;                 // outermost to outermost
};

// The readout of two or more lines (any order). Raises AnalysisError for
// fewer than two.
Multiplet ReadMultiplet(std::span<const double> positionsHz);

// A doublet of doublets (four lines a < b < c < d): the small coupling
// ((b - a) + (d - c)) / 2, the large one ((c - a) + (d - b)) / 2 and the
// centre. Raises AnalysisError unless there are exactly four lines.
struct DoubletOfDoublets {
    double smallHz = 0.0;
    double largeHz = 0.0;
    double centreHz = 0.0;
};
DoubletOfDoublets ReadDoubletOfDoublets(std::span<const double> positionsHz);

}  // namespace orl::analysis
