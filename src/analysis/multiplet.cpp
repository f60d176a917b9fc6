/*
 * Turns line positions into a centre, a span and splittings. Both readouts check the count, then
 * sort a copy of their own, so input may come in any order and stays unchanged.
 */
#include "analysis/multiplet.h"

#include <algorithm>

namespace orl::analysis {

Multiplet ReadMultiplet(std::span<const double> positionsHz) {
    if (positionsHz.size() < 2) throw AnalysisError("A multiplet needs at least two lines.");
    std::vector<double> p(positionsHz.begin(), positionsHz.end());
    std::sort(p.begin(), p.end());
    Multiplet m;
    m.centreHz = 0.5 * (p.front() + p.back());
    m.spanHz = p.back() - p.front();
    for (std::size_t i = 1; i < p.size(); ++i) m.separationsHz.push_back(p[i] - p[i - 1]);
    return m;
}

DoubletOfDoublets ReadDoubletOfDoublets(std::span<const double> positionsHz) {
    if (positionsHz.size() != 4) throw AnalysisError("A doublet of doublets has four lines.");
    std::vector<double> p(positionsHz.begin(), positionsHz.end());
    std::sort(p.begin(), p.end());
    // Lines at 0, 2, 7 and 9 give 2 for the small coupling, 7 for the large one and 4.5 for the
    // centre.
    return {0.5 * ((p[1] - p[0]) + (p[3] - p[2])), 0.5 * ((p[2] - p[0]) + (p[3] - p[1])), 0.5 * (p[0] + p[3])};
}

}  // namespace orl::analysis
