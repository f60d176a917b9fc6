// A zip file holding one Bruker experiment, as the experiment: the files the
// Bruker readers need are unpacked into a private temporary folder, read
// there and removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/openfile.h"
#include "dsp/workcontrol.h"
#include "io/acquisition.h"

namespace orl::io {

// The format's name in the list of formats and in messages.
inline constexpr char kBrukerZipName[] = "Bruker zip";

// What a zip file may hold before it is refused unread.
struct ZipLimits {
    // Entries in the archive (files and folders).
    std::uint64_t maxEntries = 100000;
    // Uncompressed bytes of one unpacked file.
    std::uint64_t maxFileBytes = std::uint64_t{512} << 20;
    // Uncompressed bytes of all the unpacked files together.
    std::uint64_t maxTotalBytes = std::uint64_t{1} << 30;
};

// Whether the first bytes are those of a zip file ("PK\3\4", or "PK\5\6" for
// an empty one).
bool LooksLikeZip(std::string_view head);

// Whether an entry of a zip file is left out wherever experiments are
// looked for and read: a Mac archiver's resource forks and folder records
// (under `__MACOSX/`, or named "._" anything).
bool IgnoredZipEntry(std::string_view name);

// How many Bruker experiments (folders holding `acqus`, entries under
// `__MACOSX/` and "._" files left out) the zip file at `path` lists; 0 when
// it cannot be read as a zip file.
std::size_t ZipExperimentCount(const std::string& path);

// Reads the Bruker experiment in the zip file `file` (opened already,
// OpenDataFile), named `path`.
//
// The experiment is the folder holding `acqus` at any depth; entries under
// `__MACOSX/` and the "._" files beside them are ignored. Only the files read
// are unpacked, into a new folder under TMPDIR (else /tmp), and read there
// (ReadBrukerPath: the FID, else the processed spectrum): `acqus`, `fid` with
// `pdata/1/procs` and `title`; without a `fid` the `procs`, `title`, `1r`
// and `1i` of the processing folder whose spectrum is read (`pdata/1` when it
// holds `procs` and `1r`, else the lowest-numbered that does). The folder is
// removed afterwards, whatever happens, also by the handler of SIGINT and
// SIGTERM (RemoveTempFileOnTermSignals) while the zip is read. The record's
// sourcePath is `path`; the format name is the Bruker reader's.
//
// Raises ReadError "PATH: ..." for a file libzip cannot read, an empty zip
// file, two entries of one name, no experiment,
// several experiments (naming some), a 2D experiment (`ser`, `acqu2s`), an
// entry whose name is absolute or climbs out with "..", an experiment file
// that is a link, more entries or larger files than `limits` allow (checked
// on the declared sizes first and again while inflating, which also stops at
// the declared size), a damaged entry (CRC), and for what the Bruker reader
// raises, with the temporary folder's name replaced by `path` and the
// experiment's folder inside the zip.
Acquisition ReadBrukerZip(const RegularFile& file, const std::string& path,
                          const dsp::WorkControl& control, const ZipLimits& limits = ZipLimits());

}  // namespace orl::io
