// The search for data sets under folders: every place it could not search or
// read is named with its reason (failures injected, so that this holds also
// for root, who reads anything), no depth limit but the system's, and a
// folder reached twice searched once.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/scratch_dir.h"
#include "io/discover.h"

namespace {

namespace fs = std::filesystem;
using orl::io::FoundPlace;
using orl::io::SearchFolders;
using orl::io::SearchOptions;

class DiscoverTest : public orltest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        for (const char* d : {"tree/a", "tree/locked", "tree/b"}) fs::create_directories(Path(d));
        Write("tree/a/run.txt", "1 2\n3 4\n");
        Write("tree/a/x.dx", "##TITLE= x\n");
        Write("tree/a/notes.md", "# notes\n");
        Write("tree/a/pack.zip", "not a zip");
        Write("tree/locked/run.txt", "1 2\n");
        Write("tree/b/c.jdf", "x");
    }

    // "relative|missed" of each place, in order.
    std::vector<std::string> Places(const std::vector<std::string>& roots,
                                    const SearchOptions& options = {}) {
        std::vector<std::string> out;
        for (const FoundPlace& p : SearchFolders(roots, options)) {
            EXPECT_EQ(p.path.rfind(dir_, 0), 0u) << p.path;
            out.push_back(p.relative + "|" + p.missed);
        }
        return out;
    }
};

TEST_F(DiscoverTest, AFolderOrFileThatFailsIsNamedWithItsReason) {
    struct Case {
        const char* failing;  // under tree/
        int err;
        std::vector<std::string> want;
    };
    const std::string denied = "permission denied";
    const std::vector<Case> cases = {
        {"", 0, {"a/run.txt|", "a/x.dx|", "b/c.jdf|", "locked/run.txt|"}},
        {"locked",
         EACCES,
         {"a/run.txt|", "a/x.dx|", "b/c.jdf|",
          "locked|not searched: cannot list the folder: " + denied}},
        {"a/x.dx",
         EACCES,
         {"a/run.txt|", "a/x.dx|not read: cannot open the file: " + denied, "b/c.jdf|",
          "locked/run.txt|"}},
        // A text file that cannot be opened cannot be told from notes: named.
        {"a/run.txt",
         EIO,
         {"a/run.txt|not read: cannot open the file: a read error occurred", "a/x.dx|", "b/c.jdf|",
          "locked/run.txt|"}},
        {"a/pack.zip",
         EACCES,
         {"a/pack.zip|not read: cannot open the file: " + denied, "a/run.txt|", "a/x.dx|",
          "b/c.jdf|", "locked/run.txt|"}},
        // The folder given itself.
        {"", EACCES, {"|not searched: cannot list the folder: " + denied}},
    };
    for (const Case& c : cases) {
        SearchOptions options;
        const std::string failing = c.failing[0] ? Path("tree/") + c.failing : Path("tree");
        options.failure = [&](const std::string& path) { return path == failing ? c.err : 0; };
        EXPECT_EQ(Places({Path("tree")}, options), c.want)
            << c.failing << " failing with " << c.err;
    }
}

TEST_F(DiscoverTest, ADeepSetIsFoundAndAPathTooLongIsNamed) {
    std::string deep = "tree/deep";
    for (int i = 0; i < 70; ++i) deep += "/d" + std::to_string(i);
    fs::create_directories(Path(deep));
    Write(deep + "/run.txt", "1 2\n");
    const std::vector<std::string> places = Places({Path("tree/deep")});
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0], deep.substr(10) + "/run.txt|");

    // Past the system's limit of a path: named, not dropped.
    std::string longer = Path("tree/long");
    fs::create_directories(longer);
    const std::string name(250, 'n');
    const fs::path cwd = fs::current_path();
    fs::current_path(longer);
    for (int i = 0; i < 17; ++i) {
        fs::create_directory(name);
        fs::current_path(name);
    }
    fs::current_path(cwd);
    const std::vector<FoundPlace> found = SearchFolders({Path("tree/long")});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].missed.find("the file name is too long"), std::string::npos)
        << found[0].missed;
    EXPECT_FALSE(found[0].IsDataSet());
}

TEST_F(DiscoverTest, AFolderReachedTwiceIsSearchedOnce) {
    const std::string tree = Path("tree");
    const std::vector<std::string> once = {"a/run.txt|", "a/x.dx|", "b/c.jdf|", "locked/run.txt|"};
    EXPECT_EQ(Places({tree, tree}), once);
    EXPECT_EQ(Places({tree, tree + "/./"}), once);
    EXPECT_EQ(Places({tree, tree + "/a"}), once);
    // The one given first names it; the others keep theirs.
    EXPECT_EQ(Places({tree + "/a", tree}),
              (std::vector<std::string>{"run.txt|", "x.dx|", "b/c.jdf|", "locked/run.txt|"}));
}

}  // namespace
