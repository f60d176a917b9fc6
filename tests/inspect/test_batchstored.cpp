// orlinde-batch --process stored on a processed spectrum (a Bruker pdata
// folder or its 1r, a JCAMP-DX NMR SPECTRUM): the spectrum CSV holds the
// file's own values, unchanged (no window, no zero fill, no phase, no
// baseline), on the file's own axis.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "io/open.h"

namespace fs = std::filesystem;

namespace {

const std::string kData = ORL_TEST_DATA;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A number of a JCAMP-DX style parameter file ("##$SI= 32768", "##NPOINTS=\t52430").
double Parameter(const std::string& text, const std::string& label) {
    const std::regex re("##" + label + "=[ \\t]*([-+0-9.eE]+)");
    std::smatch m;
    if (!std::regex_search(text, m, re)) ADD_FAILURE() << "no " << label;
    return std::stod(m[1]);
}

struct Row {
    double hz, ppm, re, im;
};

std::vector<Row> ReadCsv(const std::string& path) {
    std::istringstream in(ReadAll(path));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "f_Hz,ppm,re,im");
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        Row r{};
        char c1 = 0, c2 = 0, c3 = 0;
        std::istringstream f(line);
        f >> r.hz >> c1 >> r.ppm >> c2 >> r.re >> c3 >> r.im;
        rows.push_back(r);
    }
    return rows;
}

class BatchStored : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "batchstored-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The spectrum CSV of `input` under `--process stored`; empty when the
    // run failed.
    std::vector<Row> Stored(const std::string& input) {
        const std::string out = (fs::path(dir_) / "out").string();
        fs::remove_all(out);
        fs::create_directory(out);
        const std::string command = "'" + std::string(ORL_BATCH) +
                                    "' --process stored --spectrum-csv --output-dir '" + out +
                                    "' '" + input + "' 2>'" + dir_ + "/err'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(dir_ + "/err");
        for (const auto& e : fs::directory_iterator(out)) return ReadCsv(e.path().string());
        return {};
    }

    std::string dir_;
};

// The Bruker 1r: value i is 1r[i] * 2^NC_proc at OFFSET - i SW_p / (SI SF);
// through the folder and through its file.
TEST_F(BatchStored, BrukerProcessedSpectrumIsItsOwnValuesOnItsOwnAxis) {
    const std::string folder = kData + "/bruker/aspirin-1h-processed/1/pdata/1";
    const std::string procs = ReadAll(folder + "/procs");
    const auto si = static_cast<std::size_t>(Parameter(procs, "\\$SI"));
    const double offset = Parameter(procs, "\\$OFFSET"), swp = Parameter(procs, "\\$SW_p"),
                 sf = Parameter(procs, "\\$SF");
    const double scale = std::ldexp(1.0, static_cast<int>(Parameter(procs, "\\$NC_proc")));
    ASSERT_EQ(Parameter(procs, "\\$BYTORDP"), 0.0);
    const std::string bytes = ReadAll(folder + "/1r");
    ASSERT_GE(bytes.size(), 4 * si);
    std::vector<double> file(si);
    for (std::size_t i = 0; i < si; ++i) {
        std::uint32_t u = 0;
        for (int b = 3; b >= 0; --b)
            u = (u << 8) | static_cast<unsigned char>(bytes[4 * i + static_cast<std::size_t>(b)]);
        file[i] = static_cast<double>(static_cast<std::int32_t>(u)) * scale;
    }
    const double step = swp / (static_cast<double>(si) * sf);
    for (const std::string& input : {folder, folder + "/1r"}) {
        SCOPED_TRACE(input);
        const std::vector<Row> rows = Stored(input);
        ASSERT_EQ(rows.size(), si);
        // From the highest shift down, in the file's order.
        for (std::size_t i = 0; i < si; ++i) {
            ASSERT_NEAR(rows[i].ppm, offset - static_cast<double>(i) * step, 1e-9) << "row " << i;
            ASSERT_EQ(rows[i].re, file[i]) << "row " << i;
            ASSERT_EQ(rows[i].im, 0.0) << "row " << i;
        }
    }
}

// The JCAMP-DX spectrum: its values as the reader decodes them, in the file's
// order from FIRSTX to LASTX (Hz; ppm = X / .OBSERVE FREQUENCY here).
TEST_F(BatchStored, JcampSpectrumIsItsOwnValuesOnItsOwnAxis) {
    const std::string path = kData + "/jcamp/rutin-1h-spectrum.jdx";
    const std::string text = ReadAll(path);
    const double first = Parameter(text, "FIRSTX"), last = Parameter(text, "LASTX");
    const double mhz = Parameter(text, "\\.OBSERVE FREQUENCY");
    const auto n = static_cast<std::size_t>(Parameter(text, "NPOINTS"));
    const orl::io::Acquisition a = orl::io::Open(path);
    ASSERT_EQ(a.values.size(), 2 * n);
    // The file as it is, and with the vendor's processing recorded beside
    // the spectrum it made (not to be applied once more).
    const std::string recorded = dir_ + "/recorded.jdx";
    {
        std::string copy = text;
        const std::size_t table = copy.find("##XYDATA=");
        ASSERT_NE(table, std::string::npos);
        copy.insert(table, "##$WDW= 1\n##$LB= 3\n##$PHC0= 45\n##$PHC1= 10\n");
        std::ofstream(recorded, std::ios::binary) << copy;
        ASSERT_TRUE(orl::io::Open(recorded).stored.has_value());
    }
    for (const std::string& input : {path, recorded}) {
        SCOPED_TRACE(input);
        const std::vector<Row> rows = Stored(input);
        ASSERT_EQ(rows.size(), n);
        for (std::size_t r = 0; r < n; ++r) {
            const double x =
                first + static_cast<double>(r) * (last - first) / static_cast<double>(n - 1);
            ASSERT_NEAR(rows[r].ppm, x / mhz, 1e-9) << "row " << r;
            // The reader keeps the values from the lowest frequency up.
            ASSERT_EQ(rows[r].re, a.values[2 * (n - 1 - r)]) << "row " << r;
        }
    }
}

}  // namespace
