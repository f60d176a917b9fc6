// The inspect window's saves and exports never write through a symbolic link
// planted under the name chosen (a data folder unpacked from someone else's
// archive): each is refused with a message naming the file and the link, and
// neither the link nor the file it names changes.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../common/scratch_dir.h"
#include "inspect/figure.h"
#include "inspect/inspectexport.h"
#include "inspect/processingfile.h"
#include "inspect/sessionfile.h"

namespace {

namespace fs = std::filesystem;

class OutputLinks : public orltest::TempDirTest {};

TEST_F(OutputLinks, SavesAndExportsRefuseALinkAtTheirName) {
    fs::create_directory(Path("outside"));
    const std::string outside = Write("outside/bashrc", "keep\n");
    const std::vector<double> y = {0, 1, 4, 1, 0, 0, 2, 0};
    orl::FigureInput figure;
    orl::Trace trace;
    trace.y = y;
    figure.traces = {trace};
    orl::FitView(figure.traces, figure.view);
    const auto paint = [](QPainter& p, const QRect& r) { p.fillRect(r, Qt::white); };
    struct Case {
        const char* name;
        std::function<void(const std::string&)> save;
    };
    const Case cases[] = {
        {"run.orlproc",
         [](const std::string& p) { orl::WriteProcessingFile(p, orl::ProcessingRecipe{}); }},
        {"run.orlsession",
         [](const std::string& p) { orl::WriteSessionFile(p, orl::SessionState{}); }},
        {"run.csv",
         [](const std::string& p) {
             orl::ExportText(QString::fromStdString(p), "f_Hz,re,im\r\n");
         }},
        {"run.spectrum.csv",
         [](const std::string& p) {
             orl::ExportText(QString::fromStdString(p),
                             [](const orl::TextPut& put) { put("1,2,3\r\n"); });
         }},
        {"run.png",
         [&](const std::string& p) {
             orl::ExportPng(QString::fromStdString(p), QSize(8, 8), paint);
         }},
        {"run.svg",
         [&](const std::string& p) {
             orl::ExportSvg(QString::fromStdString(p), QSize(8, 8), paint);
         }},
        {"figure.pdf",
         [&](const std::string& p) {
             orl::FigureOptions o;
             o.format = orl::FigureFormat::kPdf;
             orl::ExportFigure(QString::fromStdString(p), figure, o);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = Path(c.name);
        // To a file that exists, and to one that does not yet.
        for (const std::string& target : {outside, Path("outside/new")}) {
            fs::create_symlink(target, link);
            try {
                c.save(link);
                ADD_FAILURE() << "written through the link to " << target;
            } catch (const std::exception& e) {
                const std::string message = e.what();
                EXPECT_NE(message.find(link), std::string::npos) << message;
                EXPECT_NE(message.find("symbolic link; not written through it"), std::string::npos)
                    << message;
            }
            EXPECT_EQ(fs::read_symlink(link), target);
            EXPECT_EQ(Read(outside), "keep\n");
            EXPECT_FALSE(fs::exists(Path("outside/new")));
            fs::remove(link);
        }
        // Without the link the same save is written.
        c.save(link);
        EXPECT_TRUE(fs::is_regular_file(link));
        fs::remove(link);
    }
    EXPECT_EQ(Listing(), "outside ");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
