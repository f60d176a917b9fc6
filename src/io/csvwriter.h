// CSV text of a FID and of a spectrum. No number that is not finite is ever
// written: the writers raise NonFiniteNumber (core/numtext.h), naming the
// column and the row, and a file written through them is left as it was.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// How SpectrumCsv lays out a spectrum for a reader of chemical shifts.
struct SpectrumCsvLayout {
    // Rows from the highest frequency down (the order of a shift scale);
    // otherwise from the most negative frequency up.
    bool highToLow = false;
    // The spectrometer frequency in MHz: when set (finite, > 0) a column
    // "ppm" follows "f_Hz", with ppm = carrierPpm + f / MHz.
    std::optional<double> mhz;
    // The shift of the 0 Hz bin (the carrier), ppm.
    double carrierPpm = 0.0;
    // A baseline subtracted from the phased real part, one value a bin from
    // the most negative frequency up; empty: none. Of another size than the
    // spectrum, DspError.
    std::span<const double> baseline;
    // Bin 0 (of an even count: the Nyquist frequency, -N/2 bins) written at
    // +N/2 bins, its other place, at the top: the axis of a processed
    // spectrum that has it there (io::Acquisition::nyquistAtTop).
    bool nyquistAtTop = false;
};

// Header "f_Hz,re,im" or "f_Hz,ppm,re,im", then one row per bin in the
// layout's order; with the default layout the same text as above.
std::string SpectrumCsv(const dsp::Spectrum& s, const dsp::Phase& p, const SpectrumCsvLayout& layout);

// Takes the next piece of a CSV text; returns false to stop the writing
// (a failed write: the rest would be lost anyway).
using CsvPut = std::function<bool(std::string_view)>;

// The same texts as above, handed to `put` in pieces of at most
// kCsvPieceBytes, so a file can be written without the whole text in memory.
inline constexpr std::size_t kCsvPieceBytes = std::size_t(1) << 20;
void WriteTimeDomainCsv(const dsp::ComplexFid& fid, const CsvPut& put);
void WriteSpectrumCsv(const dsp::Spectrum& s, const dsp::Phase& p, const SpectrumCsvLayout& layout,
                      const CsvPut& put);

}  // namespace orl::io
