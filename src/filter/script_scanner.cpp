// SPDX-License-Identifier: MIT
#include "config/settings.h"
#include "filter/scan_state.h"

namespace pexom {

void ScanState::RearmForStatus() {
    m_scanActiveX = g_settings.m_detectActiveX;
    m_scanWinOpen = g_settings.m_detectWinOpen;
    m_scanRefresh = g_settings.m_detectRefreshUrl;
}

void ScanState::Stop() {
    m_scanActiveX = m_scanWinOpen = m_scanRefresh = false;
}

size_t ScanState::ScanBody(std::span<char> held, bool) {
    return held.size();
}

}  // namespace pexom
