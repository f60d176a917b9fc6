// What kind of data set an input of orlinde-batch is, and the name its
// outputs get.
#pragma once

#include <string>

namespace orl::batch {

enum class InputKind {
    // A file the main window's reader reads (or one no reader knows, or one
    // that cannot be opened: the main window's messages tell why).
    kText,
    // A Bruker experiment folder, its fid, ser or acqus, or a folder holding
    // one experiment folder.
    kBrukerFolder,
    // A Bruker processed spectrum: a processing folder pdata/N or its 1r,
    // 1i or procs.
    kBrukerSpectrum,
    // A Bruker experiment packed in a zip file.
    kBrukerZip,
    // A Varian / Agilent experiment folder, or its fid or procpar.
    kVarianFolder,
    // A file of a spectrometer format (JCAMP-DX, JEOL Delta).
    kVendorFile,
};

// The kind of `path`, found as io::Open finds the format: the folder formats
// by their names and entries, then the first bytes of the file. Reads at
// most the first few kilobytes; never raises.
InputKind ClassifyInput(const std::string& path);

// The path of the outputs of `path` without their extension: the outputs are
// this plus ".1r", ".csv", ".spectrum.svg", ... For text and spectrometer
// files it is the file's name less its last extension ("run.dat" -> "run");
// for a Bruker experiment folder "NAME/10" it is "NAME/NAME-10" (beside the
// experiment folder, as for a file), for its processed spectrum
// "NAME/10/pdata/1" (or its 1r) "NAME/NAME-10-pdata-1", for a zip "NAME.zip" holding the
// experiment NAME/10 it is "NAME-10", for a Varian folder "DIR/x.fid" it is
// "DIR/x". With `outputDir` not empty, the outputs go into that folder
// instead, under the same name. Never raises for a path it cannot look into:
// such a path keeps the name of its text.
std::string OutputBase(const std::string& path, InputKind kind, const std::string& outputDir);

// The experiment folder inside a Bruker zip file's list of entries (the
// folder of its only "acqus" entry, "NAME/10"); empty when it holds none or
// several. Exposed for the tests.
std::string ZipExperimentFolder(const std::string& zipPath);

}  // namespace orl::batch
