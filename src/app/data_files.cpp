// SPDX-License-Identifier: MIT
#include "app/data_files.h"

#include "platform/files.h"
#include "platform/program_file.h"

namespace pexom {

namespace {

// The first of the candidates that is there (a file, or a folder when folder is true), in its
// normal form.
std::string FirstPresent(std::initializer_list<std::string> candidates, bool folder) {
    for (const std::string& candidate : candidates) {
        bool present = folder ? IsDirectory(candidate) : PathKindOf(candidate) == PathKind::Other;
        if (present) {
            return FullPath(candidate).value_or(candidate);
        }
    }
    return {};
}

}  // namespace

DataFiles FindDataFiles(const std::string& programFolder, const std::string& installedData) {
    if (programFolder.empty()) {
        return {};
    }
    std::string installed =
        installedData.starts_with("/") ? installedData : programFolder + "/" + installedData;
    DataFiles files;
    files.m_helpFile =
        FirstPresent({installed + "/help/pexom.html", programFolder + "/pexom.html"}, false);
    files.m_sampleFolder =
        FirstPresent({installed + "/examples", programFolder + "/examples"}, true);
    return files;
}

DataFiles ProgramDataFiles() {
    auto program = ProgramFilePath();
    if (!program) {
        return {};
    }
    // The build's install layout: the data folder as seen from the folder of the program.
    return FindDataFiles(ParentFolder(*program), PEXOM_DATA_FROM_BIN);
}

}  // namespace pexom
