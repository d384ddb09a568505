// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace pexom {

// The program's own read-only files: the help page and the folder of sample settings and
// lists. Installed, they lie in the data folder beside the program's folder
// (PREFIX/share/pexom/help/pexom.html and PREFIX/share/pexom/examples/ for PREFIX/bin/pexom);
// in the build folder and in a folder unpacked by hand, beside the program (pexom.html and
// examples/). The installed place wins. Each is empty when neither place holds it.
struct DataFiles {
    std::string m_helpFile;
    std::string m_sampleFolder;
};

// The files for a program in programFolder; installedData is the data folder relative to it.
DataFiles FindDataFiles(const std::string& programFolder, const std::string& installedData);
// The files of the running program.
DataFiles ProgramDataFiles();

}  // namespace pexom
