// SPDX-License-Identifier: MIT
#include "config/settings.h"

#include <mutex>

namespace pexom {

Settings g_settings;
RuntimeModes g_runtimeModes;

namespace {

struct PublishedSettings {
    std::mutex lock;
    std::shared_ptr<const Settings> settings;  // null: nothing published
};

PublishedSettings g_published;
// Each thread's own hold on the set it follows: it keeps the set alive while it is read.
thread_local std::shared_ptr<const Settings> g_followed;

std::shared_ptr<const Settings> Published() {
    std::lock_guard guard(g_published.lock);
    return g_published.settings;
}

void Publish(std::shared_ptr<const Settings> settings) {
    std::lock_guard guard(g_published.lock);
    // The old set goes with the last thread that holds it, never under the lock.
    g_published.settings.swap(settings);
}

}  // namespace

void ResetSettings() {
    g_settings = Settings{};
    g_runtimeModes.m_offline = false;
    g_runtimeModes.m_nonCache = false;
    g_runtimeModes.m_randomize = false;
    g_runtimeModes.m_upstreamChoice = -1;
    Publish(nullptr);
    g_followed.reset();
}

void PublishSettings() {
    PublishSettings(g_settings);
}

void PublishSettings(const Settings& settings) {
    Publish(std::make_shared<const Settings>(settings));
}

void FollowSettings() {
    g_followed = Published();
}

const Settings& ServingSettings() {
    return g_followed ? *g_followed : g_settings;
}

}  // namespace pexom
