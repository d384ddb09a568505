// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace pexom {

// A fresh folder under the system's temporary folder, removed with everything in it at the
// end, so tests running in parallel never share files.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

}  // namespace pexom
