// Fuzzes the reader of Bruker experiments in zip files. The input bytes are
// the zip file; it is read with small limits (1000 entries, 1 MiB a file,
// 4 MiB in all), unpacking into the process's scratch folder.
//
// Checked: only io::ReadError escapes, with a message naming the zip file;
// nothing is left in the scratch folder's temporary area after a read; a
// record read names the zip file, holds an even, non-zero number of finite
// values, and no more complex points than the limits let through.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "io/ioerror.h"
#include "io/zipfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orlfuzz::ScratchFolder& folder = orlfuzz::Scratch("zip");
    // TMPDIR: a folder inside the scratch folder, removed before it.
    struct TempArea {
        std::string path;
        explicit TempArea(const std::string& p) : path(p) {
            FUZZ_CHECK(::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
            FUZZ_CHECK(::setenv("TMPDIR", path.c_str(), 1) == 0);
        }
        ~TempArea() { ::rmdir(path.c_str()); }
    };
    static const TempArea area(folder.Path() + "/tmp");
    const std::string& temp = area.path;
    const std::string path = folder.Write("data.zip", bytes);
    orl::io::ZipLimits limits;
    limits.maxEntries = 1000;
    limits.maxFileBytes = 1u << 20;
    limits.maxTotalBytes = 4u << 20;
    const orlfuzz::Outcome got = orlfuzz::Run([&] {
        return orl::io::ReadBrukerZip(orl::io::OpenDataFile(path), path, orl::dsp::WorkControl(), limits);
    });
    FUZZ_CHECK(std::filesystem::is_empty(temp));
    if (!got.error.empty()) {
        FUZZ_CHECK(got.error.rfind(path + ": ", 0) == 0);
        return 0;
    }
    const orl::io::Acquisition& a = got.record;
    FUZZ_CHECK(a.sourcePath == path);
    FUZZ_CHECK(!a.values.empty() && a.values.size() % 2 == 0);
    FUZZ_CHECK(a.values.size() / 2 <= limits.maxTotalBytes / 2);
    for (const double v : a.values) FUZZ_CHECK(std::isfinite(v));
    return 0;
}
