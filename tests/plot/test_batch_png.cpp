// orlinde-batch --png: the PNG holds the plot where the worked example puts
// it, and a drawing stopped by an error still gives a PNG and a report.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <sys/wait.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct BatchRun {
    int status;
    std::string err;
};

// Runs orlinde-batch with `args` in `dir`, capturing stderr.
BatchRun Batch(const QTemporaryDir& dir, const std::string& args) {
    const std::string d = dir.path().toStdString();
    const std::string cmd = "cd '" + d + "' && '" ORLINDE_BATCH "' " + args + " 2> '" + d +
                            "/stderr.txt'";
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

TEST(BatchPng, DrawingErrorStillWritesThePng) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir, "four.txt", "1 2\r\n3 4\r\n");
    // A dwell time of 0 stops the drawing at the time axis: the trace is there.
    const BatchRun r = Batch(dir, "--dwell-us 0 --png 440x300 four.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "four.txt: 0 による浮動小数点数除算\n");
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

}  // namespace
