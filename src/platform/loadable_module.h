// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace pexom {

// A shared object loaded at run time, for a part that only some runs need (its libraries are
// then mapped only by those runs). Unloaded never: code of it may still be on a stack at exit.
class LoadableModule {
  public:
    // Loads the file; false with Error() filled when it cannot be loaded.
    bool Load(const std::string& path);
    // The address of an exported symbol, null when it is missing.
    void* Symbol(const char* name) const;
    const std::string& Error() const { return m_error; }

  private:
    void* m_handle = nullptr;
    std::string m_error;
};

// The folder of the running program's file, with a trailing "/"; empty when unknown.
std::string ProgramFolder();

}  // namespace pexom
