// SPDX-License-Identifier: MIT
#include "server/inspection_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pexom {

namespace {

ClientHello Hello(std::optional<std::string> name,
                  std::optional<std::vector<std::string>> alpn = std::nullopt) {
    ClientHello hello;
    hello.m_serverName = std::move(name);
    hello.m_alpn = std::move(alpn);
    return hello;
}

const ClientHello kShop = Hello("shop.example", std::vector<std::string>{"h2", "http/1.1"});

// The facts of an inspected CONNECT to shop.example, each case changing one of them.
InspectionFacts Eligible() {
    InspectionFacts facts;
    facts.m_enabled = true;
    facts.m_caUsable = true;
    facts.m_localClient = true;
    facts.m_host = "shop.example";
    facts.m_hello = &kShop;
    return facts;
}

struct ChoiceCase {
    const char* name;
    InspectionFacts facts;
    InspectionChoice choice;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

template <typename Change>
InspectionFacts With(Change change) {
    InspectionFacts facts = Eligible();
    change(facts);
    return facts;
}

const ClientHello kNoName = Hello(std::nullopt);
const ClientHello kOtherName = Hello("bank.example");
const ClientHello kNameInCapitals = Hello("SHOP.Example.");
const ClientHello kNoAlpn = Hello("shop.example");
const ClientHello kH2Only = Hello("shop.example", std::vector<std::string>{"h2"});

class InspectionChoiceCases : public testing::TestWithParam<ChoiceCase> {};

TEST_P(InspectionChoiceCases, FollowTheRulesInTheirOrder) {
    EXPECT_EQ(ChooseInspection(GetParam().facts), GetParam().choice);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InspectionChoiceCases,
    testing::Values(
        ChoiceCase{"Eligible", Eligible(), InspectionChoice::Inspect},
        ChoiceCase{"NoAlpnAtAll", With([](auto& f) { f.m_hello = &kNoAlpn; }),
                   InspectionChoice::Inspect},
        ChoiceCase{"CaseAndTrailingDotBlind", With([](auto& f) { f.m_hello = &kNameInCapitals; }),
                   InspectionChoice::Inspect},
        ChoiceCase{"HostWithTrailingDot", With([](auto& f) { f.m_host = "shop.example."; }),
                   InspectionChoice::Inspect},
        ChoiceCase{"SettingOff", With([](auto& f) { f.m_enabled = false; }), InspectionChoice::Off},
        // The setting comes before everything else: off, nothing else is looked at.
        ChoiceCase{"OffBeforeAnything", With([](auto& f) {
                       f.m_enabled = false;
                       f.m_caUsable = false;
                       f.m_hello = nullptr;
                   }),
                   InspectionChoice::Off},
        ChoiceCase{"NoCa", With([](auto& f) { f.m_caUsable = false; }), InspectionChoice::NoCa},
        ChoiceCase{"RemoteClient", With([](auto& f) { f.m_localClient = false; }),
                   InspectionChoice::RemoteClient},
        ChoiceCase{"Ipv4Literal", With([](auto& f) { f.m_host = "192.0.2.7"; }),
                   InspectionChoice::NotAName},
        ChoiceCase{"Ipv6Literal", With([](auto& f) { f.m_host = "[::1]"; }),
                   InspectionChoice::NotAName},
        ChoiceCase{"NeverInspect", With([](auto& f) { f.m_neverInspect = true; }),
                   InspectionChoice::NeverInspect},
        ChoiceCase{"Learnt", With([](auto& f) { f.m_learnt = true; }), InspectionChoice::Learnt},
        ChoiceCase{"ServerSpokeFirstOrNotTls", With([](auto& f) { f.m_hello = nullptr; }),
                   InspectionChoice::NotTls},
        ChoiceCase{"NoServerName", With([](auto& f) { f.m_hello = &kNoName; }),
                   InspectionChoice::NoServerName},
        ChoiceCase{"OtherServerName", With([](auto& f) { f.m_hello = &kOtherName; }),
                   InspectionChoice::OtherServerName},
        ChoiceCase{"AlpnWithoutHttp11", With([](auto& f) { f.m_hello = &kH2Only; }),
                   InspectionChoice::NoHttp11}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(LearntHosts, KnowsAHostInAnyCaseOnceLearntFromAnyThread) {
    LearntHosts learnt;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(
            [&learnt, i] { learnt.Learn("host" + std::to_string(i) + ".example"); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(learnt.Knows("HOST2.example."));
    EXPECT_FALSE(learnt.Knows("host9.example"));
    EXPECT_FALSE(learnt.Learn("host0.example"));
    learnt.Clear();
    EXPECT_FALSE(learnt.Knows("host0.example"));
}

}  // namespace

}  // namespace pexom
