// The record of a loaded data set, as every reader returns it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dsp/complexfid.h"
#include "dsp/phase.h"
#include "dsp/processor.h"

namespace orl::io {

// Whether the values are a time-domain FID or an already transformed
// spectrum.
enum class DataDomain {
    kTime,
    // Complex pairs of spectrum bins from the lowest to the highest
    // frequency, bin j at (j - N/2) / (N * dwellSeconds) Hz from the carrier
    // (N/2 rounded down), as dsp::Spectrum orders them; dwellSeconds is
    // 1 / spectral width.
    kFrequency,
};

// The automatic baseline correction the instrument ran on its spectrum
// (Bruker abs, absf): a polynomial of `order` through the points it finds
// free of signals, over fromPpm..toPpm (either order) when given, else the
// whole spectrum.
struct StoredBaseline {
    int order = 5;
    std::optional<double> fromPpm, toPpm;
    // The step as the processing names it ("abs", "absf").
    std::string step;
};

// What the instrument's own processing recorded, in this program's terms.
struct StoredProcessing {
    // Window, transform size, offset removal; groupDelayPoints stays 0 (the
    // record's own delay is given apart).
    dsp::ProcessingParams params;
    // The phase to apply after the group delay is removed (pivot 0 Hz).
    dsp::Phase phase;
    // The baseline correction after the phase, when the processing ran one.
    std::optional<StoredBaseline> baseline;
};

// The values as read, how they make complex points, and what the file says
// about its acquisition. What a format does not give stays at "unknown".
struct Acquisition {
    // The numbers in file order.
    std::vector<double> values;
    DataDomain domain = DataDomain::kTime;
    // How the values make complex points (the reader's reading of the file;
    // a viewer may offer the other one).
    dsp::FidLayout layout = dsp::FidLayout::kComplexPairs;
    // Time between two points in seconds; 0: unknown.
    double dwellSeconds = 0.0;
    // Spectrometer (carrier) frequency in MHz (Bruker SFO1); 0: unknown.
    double spectrometerMHz = 0.0;
    // Frequency of 0 ppm in MHz (Bruker SF, Varian reffrq, JEOL X_FREQ): the
    // shift of a frequency nu is (nu - referenceMHz) / referenceMHz; 0:
    // unknown (ReferenceMHz takes the carrier's).
    double referenceMHz = 0.0;
    // Chemical shift of the carrier in ppm, when the file gives it:
    // (spectrometerMHz - referenceMHz) / referenceMHz * 1e6.
    std::optional<double> carrierPpm;
    // Points before the echo top that a digital filter put in front, when the
    // file gives them (may be fractional).
    std::optional<double> groupDelayPoints;
    // The processing the file records, when it records one.
    std::optional<StoredProcessing> stored;
    // Observed nucleus ("1H", "13C"); empty: unknown.
    std::string nucleus;
    // The solvent the file names, in the reference table's names where it is
    // one of them ("CDCl3", "DMSO-d6": io::SolventName), else as the file
    // names it; empty: none named.
    std::string solvent;
    // Title of the experiment; empty: none.
    std::string title;
    // The path the data came from, as given (native encoding).
    std::string sourcePath;
    // The name of the format the file was read as ("two-column text").
    std::string formatName;
    // How a format of several layouts (text) was read, in one English line;
    // empty for the others.
    std::string layoutDescription;
    // What the reader noticed but read past, one English sentence each.
    std::vector<std::string> warnings;
    // A spectrum (kFrequency) of an even number of bins whose file puts the
    // Nyquist bin, bin 0 at -N/2, at +N/2, the other end of its axis (a
    // Bruker 1r[0] at OFFSET): where its outputs write that bin.
    bool nyquistAtTop = false;
};

// The MHz that turns hertz from the carrier into ppm: the shift of f Hz from
// the carrier is carrierPpm + f / ReferenceMHz (exactly, since the carrier
// lies carrierPpm from 0 ppm). The reference frequency, else the carrier's
// (0 when neither is known).
inline double ReferenceMHz(const Acquisition& a) {
    return a.referenceMHz > 0.0 ? a.referenceMHz : a.spectrometerMHz;
}

}  // namespace orl::io
