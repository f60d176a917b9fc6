// orlinde-batch --png: the PNG holds the plot where the worked example puts
// it, pixel for pixel as drawn, and a drawing stopped by an error still gives
// a PNG and a report.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "data/dwconvert.h"
#include "data/fidreader.h"
#include "plot/pngfile.h"
#include "plot/renderplot.h"

namespace {

struct BatchRun {
    int status;
    std::string err;
};

// Runs orlinde-batch with `args` in `dir`, capturing stderr; `prefix` goes
// before the program (such as a time limit).
BatchRun Batch(const QTemporaryDir& dir, const std::string& args, const std::string& prefix = {}) {
    const std::string d = dir.path().toStdString();
    const std::string cmd = "cd '" + d + "' && " + prefix + "'" ORLINDE_BATCH "' " + args + " 2> '" +
                            d + "/stderr.txt'";
    const int raw = std::system(cmd.c_str());
    std::ifstream in(d + "/stderr.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ss.str()};
}

void WriteFile(const QTemporaryDir& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir.path().toStdString() + "/" + name, std::ios::binary) << text;
}

bool Black(const QImage& img, int x, int y) { return img.pixel(x, y) == 0xFF000000u; }

TEST(BatchPng, WorkedExamplePixels) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir, "four.dat", "1 2\r\n3 4\r\n");
    const BatchRun r = Batch(dir, "--dwell-us 20 --png 440x300 four.dat");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(QFile::exists(dir.filePath("four.1r")));
    const QImage img(dir.filePath("four.png"));
    ASSERT_EQ(img.size(), QSize(438, 298));
    EXPECT_TRUE(Black(img, 47, 257));   // trace start
    EXPECT_TRUE(Black(img, 175, 174));  // trace joint
    EXPECT_FALSE(Black(img, 431, 9));   // last point unpainted
    for (int x : {47, 100, 300, 430}) EXPECT_TRUE(Black(img, x, 262)) << x;  // time axis
    for (int y : {9, 100, 200, 256}) EXPECT_TRUE(Black(img, 43, y)) << y;    // intensity axis
    EXPECT_FALSE(Black(img, 200, 200));
}

std::string ReadFile(const QTemporaryDir& dir, const std::string& name) {
    std::ifstream in(dir.path().toStdString() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A plot (black on white with grey smoothed text) has at most 256 colours:
// its PNG has a palette (colour type 3, byte 25 of the file, in the IHDR
// chunk) and decodes to exactly the pixels drawn, as does an RGB PNG of the
// same drawing.
TEST(BatchPng, PlotIsAPalettePngOfTheDrawnPixels) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string text;
    char line[64];
    for (int i = 0; i < 4095; ++i) {  // 4095 lines of two values each
        const double t = i * 20e-6, decay = 1000.0 * std::exp(-t / 0.03),
                     noise = 15.0 * std::sin(i * 7.1);
        std::snprintf(line, sizeof line, "%.4f %.4f\r\n",
                      decay * std::cos(2 * M_PI * 850.0 * t) + noise,
                      decay * std::sin(2 * M_PI * 850.0 * t) - noise);
        text += line;
    }
    WriteFile(dir, "fid.dat", text);
    orl::FIDDataSet ds;
    ds.DataFileName = dir.filePath("fid.dat").toStdString();
    orl::LoadFIDText(ds);
    ASSERT_EQ(ds.FIDCount, 8190);

    for (const char* frame : {"800x600", "440x300"}) {
        SCOPED_TRACE(frame);
        const BatchRun r = Batch(dir, std::string("--dwell-us 20 --png ") + frame + " fid.dat");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string png = ReadFile(dir, "fid.png");
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(png.compare(12, 4, "IHDR"), 0);
        EXPECT_EQ(int(static_cast<unsigned char>(png[25])), 3);
        const QImage decoded = QImage::fromData(QByteArray::fromStdString(png), "PNG")
                                   .convertToFormat(QImage::Format_RGB32);

        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(frame, "%dx%d", &w, &h), 2);
        QImage drawn;
        orl::RenderPlot(drawn, ds, orl::MicrosecondsToSeconds("20"), w, h, 96);
        EXPECT_EQ(decoded, drawn);
        orl::PngOptions rgbOnly;
        rgbOnly.palette = false;
        const std::string reference = orl::EncodePlotPng(drawn, rgbOnly);
        EXPECT_EQ(int(static_cast<unsigned char>(reference[25])), 2);
        EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(reference), "PNG")
                      .convertToFormat(QImage::Format_RGB32),
                  decoded);
    }
}

TEST(BatchPng, DrawingErrorStillWritesThePng) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir, "four.txt", "1 2\r\n3 4\r\n");
    // A dwell time of 0 stops the drawing at the time axis: the trace is there.
    const BatchRun r = Batch(dir, "--dwell-us 0 --png 440x300 four.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "four.txt: could not finish drawing four.png: floating point division by zero "
                     "(0 による浮動小数点数除算)\n");
    const QImage img(dir.filePath("four.png"));
    ASSERT_EQ(img.size(), QSize(438, 298));
    EXPECT_TRUE(Black(img, 47, 257));
    EXPECT_FALSE(Black(img, 100, 262));
    EXPECT_FALSE(Black(img, 43, 100));
}

TEST(BatchPng, FrameSizeMustLeaveAPixel) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir, "four.dat", "1 2\r\n3 4\r\n");
    for (const char* size : {"2x300", "440x2", "440", "x300", "440x300x2", "-5x300", "99999x300"}) {
        EXPECT_EQ(Batch(dir, std::string("--dwell-us 20 --png ") + size + " four.dat").status, 2)
            << size;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("four.png")));
}

// A PNG target that is no writable regular file is refused like a ".1r"
// one, at once (a FIFO never blocks; `timeout` guards against a hang), and
// keeps what it was; the ".1r" before it is still written.
TEST(BatchPng, UnwritableTargetsAreRefused) {
    struct Case {
        const char* what;
        mode_t type;  // S_IFIFO, S_IFREG or S_IFDIR: what the target stays
    };
    const Case cases[] = {{"FIFO", S_IFIFO}, {"read-only file", S_IFREG}, {"directory", S_IFDIR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        WriteFile(dir, "four.dat", "1 2\r\n3 4\r\n");
        const std::string png = dir.filePath("four.png").toStdString();
        if (c.type == S_IFIFO) {
            ASSERT_EQ(::mkfifo(png.c_str(), 0666), 0);
        } else if (c.type == S_IFDIR) {
            ASSERT_EQ(::mkdir(png.c_str(), 0777), 0);
        } else {
            WriteFile(dir, "four.png", "old png");
            ASSERT_EQ(::chmod(png.c_str(), 0444), 0);
        }

        const BatchRun r = Batch(dir, "--dwell-us 20 --png 440x300 four.dat", "timeout 60 ");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "four.dat: could not write four.png: file access denied (ﾌｧｲﾙへのｱｸｾｽが拒否されました)\n");
        EXPECT_TRUE(QFile::exists(dir.filePath("four.1r")));
        struct stat st {};
        ASSERT_EQ(::lstat(png.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        if (c.type == S_IFREG) {
            std::ifstream in(png, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old png");
            EXPECT_EQ(st.st_mode & 07777, 0444u);
        }
        // four.dat, four.1r, four.png, stderr.txt: no temporary file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                             QDir::NoDotAndDotDot).size(), 4);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // the fonts of the drawing
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
