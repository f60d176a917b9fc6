// The solvent each reader reads and the automatic reference (TMS, else the
// solvent's line or the centre of its multiplet) on real data sets as they
// open, against the instrument's own referencing: the Bruker processed
// spectrum's axis (pdata/1: OFFSET - i SW_p / (SI SF)), else the axis the
// file records. One table: per set the solvent read, the line chosen and
// the shift's error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "analysis/spectrumanalysis.h"
#include "inspect/inspectanalysis.h"
#include "inspect/inspectmodel.h"
#include "inspect/processingfile.h"
#include "io/open.h"
#include "io/solvent.h"

namespace {

struct Case {
    const char* path;  // under tests/data, or SHARED/... (skipped when absent)
    const char* solvent;  // as the reader should name it
    const char* signal;  // the signal referenced to; "" for none found
    // Where the instrument's spectrum has that line (or multiplet centre),
    // read off its processed spectrum (else the file's own axis); NAN where
    // no such line can be told (then the line is not checked).
    double instrumentLine;
    // The instrument's processed spectrum, whose axis is the truth; empty:
    // the file's own axis.
    const char* processed;
    double tolerancePpm;  // 0.002 on 1H, 0.02 on 13C
};

const std::string kData = ORL_TEST_DATA;
const std::string kShared = ORL_SHARED_DATA "/caryophyllene-oxide";

// The operators referenced to TMS (strychnine, Varian 1H), to CDCl3 at 77.00
// (Varian 13C) or by the lock (the Bruker sets without TMS: CHCl3 at
// 7.2845, its carbon at 77.043, C6D5H at 7.275, acetone-d5 at 2.090), so
// the shift the table's values give differs from theirs by that much; where
// the operator's value is the table's, the automatic reference agrees with
// the instrument's within the tolerance.
const Case kCases[] = {
    {"/bruker/strychnine-1h/10", "CDCl3", "TMS", 0.0, "/bruker/strychnine-1h/10/pdata/1", 0.002},
    // No residual CHCl3 stands out near 7.26: the tallest line there is the
    // compound's.
    {"/bruker/aspirin-1h/1", "CDCl3", "CDCl3", NAN, "/bruker/aspirin-1h-processed/1/pdata/1",
     0.002},
    {"/bruker/cyclosporin-1h/1", "C6D6", "C6D6", 7.27461, "/bruker/cyclosporin-1h/1/pdata/1",
     0.002},
    {"/bruker/naphtoic-acid-1h/1", "acetone-d6", "acetone-d6", 2.09014, "", 0.002},
    {"/bruker/caryophyllene-13c/11", "CDCl3", "CDCl3", 77.0430,
     "/bruker/caryophyllene-13c/11/pdata/1", 0.02},
    {"/varian/1H.fid", "CDCl3", "TMS", 0.00053, "", 0.002},
    {"/varian/13C.fid", "CDCl3", "CDCl3", 77.0037, "", 0.02},
    {"/jcamp/aspirin-1h.fid.dx", "CDCl3", "CDCl3", NAN, "/bruker/aspirin-1h-processed/1/pdata/1",
     0.002},
    {"/jeol/fluorine.jdf", "CDCl3", "", NAN, "", 0.0},  // 19F: no signal of the table
    {"SHARED/10", "CDCl3", "CDCl3", 7.28448, "SHARED/10/pdata/1", 0.002},
    {"SHARED/11", "CDCl3", "CDCl3", 77.0430, "SHARED/11/pdata/1", 0.02},
    {"SHARED/12", "CDCl3", "", NAN, "SHARED/12/pdata/1", 0.02},  // DEPT-135: no CDCl3 line
};

// The automatic reference of the data set at `path` as it opens in the
// window: what Reference Automatically and --reference auto compute.
std::optional<orl::analysis::AutoReferenced> AutoReferenceOf(orl::io::Acquisition record) {
    const std::string nucleus = record.nucleus, solvent = record.solvent;
    const double mhz = orl::OpeningFrequencyMHz(record);
    const double carrier = record.carrierPpm.value_or(0.0);
    orl::InspectModel m;
    const orl::dsp::ProcessingParams params = orl::OpeningProcessing(record);
    const double dwell = record.dwellSeconds;
    m.SetAcquisition(std::move(record));
    m.SetDwell(dwell);
    m.SetProcessing(params);
    m.Update();
    m.UpdateSpectrum();
    m.SetPhase(orl::OpeningPhase(m.Spectrum()));
    const orl::DomainArrays& arrays = m.SpectrumArrays();
    return orl::analysis::AutoReferencedCarrier(arrays.re, orl::AxisOf(arrays, mhz, carrier),
                                                nucleus, solvent);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string PathOf(const std::string& p) {
    if (p.rfind("SHARED", 0) == 0) return kShared + p.substr(6);
    return kData + p;
}

TEST(Solvent, VendorSpellingsTakeTheTableNames) {
    const struct {
        const char* asRead;
        const char* name;
    } rows[] = {
        {"CDCl3", "CDCl3"},
        {"cdcl3", "CDCl3"},
        {"<CDCl3>", "CDCl3"},
        {"CHLOROFORM-D", "CDCl3"},
        {"DMSO", "DMSO-d6"},
        {"dmso", "DMSO-d6"},
        {"DMSO-D6", "DMSO-d6"},
        {"Acetone", "acetone-d6"},
        {"acetone-d6", "acetone-d6"},
        {"MeOD", "CD3OD"},
        {"Methanol-d4", "CD3OD"},
        {"C6D6", "C6D6"},
        {"Benzene-d6", "C6D6"},
        {"H2O+D2O", "D2O"},
        {"D2O", "D2O"},
        {"CD3CN", "CD3CN"},
        {"CD2Cl2", "CD2Cl2"},
        {" Neat ", "Neat"},
        {"COFFEE_calctemp", "COFFEE_calctemp"},
        {"", ""},
        {"bad\x01text", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(orl::io::SolventName(r.asRead), r.name) << r.asRead;
    // Every name the spellings give is in the reference table for 1H.
    for (const char* name :
         {"CDCl3", "DMSO-d6", "D2O", "CD3OD", "acetone-d6", "C6D6", "CD3CN", "CD2Cl2"})
        EXPECT_TRUE(orl::analysis::FindReferenceSignal(name, "1H")) << name;
}

TEST(AutoReference, RealDataSetsAgainstTheInstrument) {
    std::printf("%-30s %-6s %-11s %-11s %-6s %12s %12s %s\n", "data set", "nuc", "solvent",
                "signal", "lines", "line ppm", "error ppm", "");
    for (const Case& c : kCases) {
        const std::string path = PathOf(c.path);
        if (!std::filesystem::exists(path)) {
            std::printf("%-30s (absent, skipped)\n", c.path);
            continue;
        }
        SCOPED_TRACE(c.path);
        orl::io::Acquisition record = orl::io::Open(path);
        EXPECT_EQ(record.solvent, c.solvent);
        const std::string nucleus = record.nucleus, solvent = record.solvent;
        const double carrier = record.carrierPpm.value_or(0.0);
        double truth = carrier;
        if (*c.processed) {
            const orl::io::Acquisition processed = orl::io::Open(PathOf(c.processed));
            truth = processed.carrierPpm.value_or(0.0);
            // The processed spectrum of the experiment names its solvent too.
            if (std::string(c.processed).rfind(c.path, 0) == 0) {
                EXPECT_EQ(processed.solvent, c.solvent);
            }
        }
        // As the data set opens in the window.
        const auto found = AutoReferenceOf(std::move(record));
        const std::string signal = found ? std::string(found->found.signal.name) : std::string();
        const double error = found ? found->carrierPpm - truth : NAN;
        std::printf("%-30s %-6s %-11s %-11s %-6d %12.5f %12.5f %s\n", c.path, nucleus.c_str(),
                    solvent.c_str(), signal.c_str(), found ? found->found.linesFound : 0,
                    found ? found->found.referencing.peakX : NAN, error,
                    !found                              ? ""
                    : std::abs(error) <= c.tolerancePpm ? "within"
                                                        : "beyond");
        EXPECT_EQ(signal, c.signal);
        if (found && std::isfinite(c.instrumentLine)) {
            // The line chosen is the instrument's, on an axis that is its.
            EXPECT_NEAR(found->found.referencing.peakX + (carrier - truth), c.instrumentLine,
                        c.tolerancePpm);
            // Where the operator gave it the table's value, the reference
            // is the operator's.
            if (std::abs(c.instrumentLine - found->found.signal.ppm) <= c.tolerancePpm) {
                EXPECT_LE(std::abs(error), c.tolerancePpm);
            }
        }
    }
    std::fflush(stdout);
}

// orlinde-batch --reference auto references as the window does: its
// summary's carrier is AutoReferencedCarrier's on the data set as it opens;
// a data set with no line to reference to fails with the reason.
TEST(AutoReference, BatchReferenceAutoIsTheWindows) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "autoreference-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string dir = tmpl;
    const std::string command = "'" + std::string(ORL_BATCH) +
                                "' --reference auto --peaks-csv --recursive --output-dir '" + dir +
                                "' '" + kData + "/varian' '" + kData + "/bruker/strychnine-1h' '" +
                                kData + "/jeol' >'" + dir + "/out' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);  // the 19F fails
    const std::string summary = ReadAll(dir + "/summary.csv");
    const std::string out = ReadAll(dir + "/out");
    std::filesystem::remove_all(dir);
    const struct {
        const char* set;  // as the summary names it
        const char* path;
    } rows[] = {{"/varian/1H.fid", "/varian/1H.fid"},
                {"/varian/13C.fid", "/varian/13C.fid"},
                {"/bruker/strychnine-1h/10", "/bruker/strychnine-1h/10"}};
    for (const auto& r : rows) {
        const std::size_t at = summary.find(kData + r.set + ",");
        ASSERT_NE(at, std::string::npos) << r.set << "\n" << summary << out;
        const std::string line = summary.substr(at, summary.find('\n', at) - at);
        std::vector<std::string> cells;
        for (std::size_t from = 0;;) {
            const std::size_t comma = line.find(',', from);
            cells.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        ASSERT_GE(cells.size(), 9u) << line;
        const auto found = AutoReferenceOf(orl::io::Open(kData + r.path));
        ASSERT_TRUE(found) << r.set;
        EXPECT_EQ(std::stod(cells[5]), found->carrierPpm) << line;
        EXPECT_EQ(cells[8], "ok") << line;
    }
    EXPECT_NE(out.find("--reference auto: no TMS line near 0 ppm stands out of the noise, and the "
                       "data set names "
                       "no solvent of the reference table for 19F"),
              std::string::npos)
        << out;
}

}  // namespace
