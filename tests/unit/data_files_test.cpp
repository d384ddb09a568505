// SPDX-License-Identifier: MIT
#include "app/data_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "temp_dir.h"

namespace pexom {

namespace {

// A tree under a temporary folder: PREFIX/bin is the program's folder, PREFIX/share/pexom the
// installed data folder; the build folder's layout puts the same files into bin itself.
struct LayoutCase {
    const char* name;
    std::vector<std::string> files;  // relative to the prefix; a trailing '/' makes a folder
    const char* expectedHelp;        // relative to the prefix; "" for none
    const char* expectedSamples;
};

const LayoutCase kLayouts[] = {
    {"Installed",
     {"share/pexom/help/pexom.html", "share/pexom/examples/"},
     "share/pexom/help/pexom.html",
     "share/pexom/examples"},
    {"BuildFolder", {"bin/pexom.html", "bin/examples/"}, "bin/pexom.html", "bin/examples"},
    {"InstalledWinsOverBeside",
     {"share/pexom/help/pexom.html", "share/pexom/examples/", "bin/pexom.html", "bin/examples/"},
     "share/pexom/help/pexom.html",
     "share/pexom/examples"},
    {"EachFoundApart",
     {"share/pexom/help/pexom.html", "bin/examples/"},
     "share/pexom/help/pexom.html",
     "bin/examples"},
    {"Neither", {}, "", ""},
    // A folder of the help's name is no help page, and a file of the samples' name no folder.
    {"WrongKinds",
     {"share/pexom/help/pexom.html/", "share/pexom/examples", "bin/pexom.html/"},
     "",
     ""},
};

class DataFilesLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(DataFilesLayout, FindsTheHelpAndTheSamples) {
    const LayoutCase& layout = GetParam();
    TempDir prefix;
    ASSERT_TRUE(CreateDirectories(prefix.File("bin")));
    for (const std::string& file : layout.files) {
        std::string path = prefix.File(file);
        if (file.ends_with("/")) {
            ASSERT_TRUE(CreateDirectories(path));
        } else {
            ASSERT_TRUE(CreateDirectories(ParentFolder(path)));
            ASSERT_TRUE(CreateEmptyFile(path));
        }
    }
    auto expected = [&prefix](const char* relative) {
        return std::string(relative).empty() ? std::string() : prefix.File(relative);
    };

    DataFiles found = FindDataFiles(prefix.File("bin"), "../share/pexom");
    EXPECT_EQ(found.m_helpFile, expected(layout.expectedHelp));
    EXPECT_EQ(found.m_sampleFolder, expected(layout.expectedSamples));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataFilesLayout, testing::ValuesIn(kLayouts),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A data folder given as a full path (an install with absolute folders) is taken as it is.
TEST(DataFiles, AbsoluteDataFolder) {
    TempDir root;
    ASSERT_TRUE(CreateDirectories(root.File("data/help")));
    ASSERT_TRUE(CreateDirectories(root.File("data/examples")));
    ASSERT_TRUE(CreateEmptyFile(root.File("data/help/pexom.html")));
    ASSERT_TRUE(CreateDirectories(root.File("elsewhere/bin")));

    DataFiles found = FindDataFiles(root.File("elsewhere/bin"), root.File("data"));
    EXPECT_EQ(found.m_helpFile, root.File("data/help/pexom.html"));
    EXPECT_EQ(found.m_sampleFolder, root.File("data/examples"));
}

}  // namespace

}  // namespace pexom
