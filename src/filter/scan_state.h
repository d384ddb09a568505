// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>

namespace pexom {

// The script filter's part of a connection: what is to be found in the body being relayed.
// Seam until the script filter is built: nothing is armed at request time and every held byte
// may go unchanged.
class ScanState {
  public:
    void Reset() { *this = ScanState{}; }
    // Arms the scanners for the request about to be sent.
    void ArmScriptScan() {}
    // A response other than 200 and 100 is scanned as the detection settings say.
    void RearmForStatus();
    // The body cannot or need not be read: scanning stops for this response.
    void Stop();
    // How many of the held body bytes may go now, rewritten in place; atEnd: nothing more
    // follows, so nothing is kept back.
    size_t ScanBody(std::span<char> held, bool atEnd);

  private:
    bool m_scanActiveX = false;
    bool m_scanWinOpen = false;
    bool m_scanRefresh = false;
};

}  // namespace pexom
