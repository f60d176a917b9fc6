// The layout of a spectrum's CSV, one rule for the inspect window's export
// and orlinde-batch --spectrum-csv: the same data set and processing give the
// same bytes in both. Qt-free.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "analysis/spectrumanalysis.h"
#include "inspect/inspectmodel.h"
#include "io/acquisition.h"
#include "io/csvwriter.h"

namespace orl {

// Whether the spectrum of `record` is written on a shift scale's order, from
// the highest frequency down: the data set of a spectrometer's format does;
// values of a text file, or handed over by the main window, keep the order of
// the frequency axis.
bool ShiftScaleRows(const io::Acquisition& record);

// The layout for a spectrum whose rows run from the highest frequency down
// when `shiftOrder` (a spectrometer's data set), else from the lowest up; a
// column "ppm" when `mhz` is a frequency (finite, > 0), with the carrier at
// `carrierPpm` (the referenced one when the spectrum is referenced); the
// phased real part less the analysis's baseline when `analysis` subtracted
// one (its `corrected` is not empty). The layout views `analysis`'s baseline:
// it must outlive the layout.
io::SpectrumCsvLayout SpectrumCsvLayoutFor(bool shiftOrder, double mhz, double carrierPpm,
                                           const analysis::AnalysisResult* analysis);

// Why the points of a domain cannot be written, if so: "its time axis goes
// beyond the range of numbers" (`domain` "time" or "frequency") when an end
// of its axis is not finite, "its values go beyond the range of numbers"
// when one of its values is not. The one rule of the inspect window's
// exports and of orlinde-batch's outputs of the time domain.
std::optional<std::string> NonFiniteSeries(const DomainArrays& s, const std::string& domain);

// The same for the phased spectrum `phased`, made with a line broadening of
// `lineBroadeningHz` from a FID of `fidPoints` points (none: a record of
// bins, not transformed), which is named when it is negative: such a
// broadening grows the FID exponentially, the usual cause ("its values go
// beyond the range of numbers (line broadening of -300 Hz over 16384
// points)"). The one rule of the window's Export as CSV (and pictures) of
// the spectrum and of orlinde-batch --spectrum-csv and its pictures.
std::optional<std::string> NonFiniteSpectrum(const DomainArrays& phased, double lineBroadeningHz,
                                             std::optional<std::size_t> fidPoints);

// The spectrometer frequency as the inspect window holds it: its field
// keeps MHz to four decimals (from 0 to 100000), and the window's ppm axis,
// analysis and export use the value of the field. A frequency not above 0,
// or not finite, is 0 (unknown).
double WindowFrequencyMHz(double mhz);

}  // namespace orl
