// SPDX-License-Identifier: MIT
#include "platform/test_override.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

#include "text/numbers.h"

namespace pexom {

uint32_t TestOverrideMs(const char* variable, uint32_t limit) {
    const char* value = std::getenv(variable);
    if (value == nullptr) {
        return limit;
    }
    std::optional<uint32_t> ms = LeadingDecimal(value, limit);
    return ms && *ms > 0 && *ms <= limit ? *ms : limit;
}

namespace {

using TestHosts = std::map<std::string, std::vector<IpAddress>, std::less<>>;

TestHosts ReadTestHosts(std::string_view text) {
    TestHosts hosts;
    while (!text.empty()) {
        size_t end = std::min(text.find(';'), text.size());
        std::string_view entry = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        std::vector<IpAddress>& addresses = hosts[std::string(entry.substr(0, equals))];
        for (std::string_view list = entry.substr(equals + 1); !list.empty();) {
            size_t comma = std::min(list.find(','), list.size());
            if (auto address = ParseIpAddress(list.substr(0, comma))) {
                addresses.push_back(*address);
            }
            list.remove_prefix(std::min(comma + 1, list.size()));
        }
    }
    return hosts;
}

}  // namespace

std::optional<std::vector<IpAddress>> TestHostAddresses(const std::string& name) {
    // Read once: the environment does not change under a running proxy.
    static const TestHosts kHosts = [] {
        const char* value = std::getenv(kTestHostsVariable);
        return value == nullptr ? TestHosts{} : ReadTestHosts(value);
    }();
    auto found = kHosts.find(name);
    if (found == kHosts.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace pexom
