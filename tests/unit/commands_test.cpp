// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "app/commands.h"
#include "config/settings.h"
#include "lists/list_files.h"
#include "recording_desktop.h"

namespace pexom {

namespace {

class Commands : public testing::Test {
  protected:
    Commands() {
        g_settings.m_relayProxyServer = "relay";
        g_settings.m_relayProxyPort = 3128;
    }
    void GiveRandomProxies(size_t count) {
        for (size_t i = 1; i <= count; ++i) {
            std::string host(1, 'p');
            host += std::to_string(i);
            g_lists.m_randomProxies.push_back({host, 8000});
        }
    }
    std::vector<std::string> TakeLines() { return std::exchange(desktop.lines, {}); }

    RecordingDesktop desktop;  // resets settings and lists, and again at the end
};

TEST_F(Commands, OfflineAndNonCacheFlipAndSaySo) {
    CommandOffline();
    EXPECT_TRUE(g_runtimeModes.m_offline);
    CommandOffline();
    EXPECT_FALSE(g_runtimeModes.m_offline);
    CommandNonCache();
    EXPECT_TRUE(g_runtimeModes.m_nonCache);
    CommandNonCache();
    EXPECT_FALSE(g_runtimeModes.m_nonCache);
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"< Offline mode >", "< Online mode >",
                                                     "< Cache is temporarily disabled >",
                                                     "< Cache is enabled >"}));
}

TEST_F(Commands, RandomizeNeedsRandomProxies) {
    g_runtimeModes.m_upstreamChoice = 0;
    CommandRandomize();
    EXPECT_FALSE(g_runtimeModes.m_randomize);
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"< Randomization is disabled >",
                                                     "< Upstream proxy: relay:3128 >"}));
    GiveRandomProxies(2);
    CommandRandomize();
    EXPECT_TRUE(g_runtimeModes.m_randomize);
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"< Randomization is enabled >"}));
}

TEST_F(Commands, UpstreamChoiceIsLoggedOnlyWhenItChanges) {
    GiveRandomProxies(2);
    CommandUpstream(2);
    CommandUpstream(2);
    CommandUpstream(0);
    g_runtimeModes.m_randomize = true;
    CommandUpstream(-1);
    EXPECT_EQ(g_runtimeModes.m_upstreamChoice, -1);
    EXPECT_EQ(TakeLines(),
              (std::vector<std::string>{
                  "< Upstream proxy: p2:8000 >", "< Upstream proxy: relay:3128 >",
                  "< Upstream proxy is disabled >", "< Randomization is disabled temporarily >"}));
}

TEST_F(Commands, OffersChoicesOnlyWithARelayAndAtMostSixteenProxies) {
    GiveRandomProxies(20);
    EXPECT_TRUE(IsUpstreamChoiceOffered(-1));
    EXPECT_TRUE(IsUpstreamChoiceOffered(16));
    EXPECT_FALSE(IsUpstreamChoiceOffered(17));
    EXPECT_FALSE(IsUpstreamChoiceOffered(-2));
    g_runtimeModes.m_upstreamChoice = -1;
    EXPECT_FALSE(IsRandomizeOffered());
    g_runtimeModes.m_upstreamChoice = 3;
    EXPECT_TRUE(IsRandomizeOffered());
    g_settings.m_relayProxyServer.clear();
    EXPECT_FALSE(IsUpstreamChoiceOffered(-1));
    EXPECT_FALSE(IsRandomizeOffered());
}

}  // namespace

}  // namespace pexom
