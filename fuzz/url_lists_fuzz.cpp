// SPDX-License-Identifier: MIT
// List files and URL matching: the entries read from any text, what a list finds for a URL, the
// reject list's starred hosts, and a list that reads back the same after it is saved.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "lists/list_files.h"
#include "lists/url_list.h"
#include "lists/url_matching.h"
#include "platform/files.h"
#include "scratch_file.h"

using namespace pexom;
using pexom::fuzz::Check;

namespace {

std::set<std::string> EntriesOf(const UrlList& list) {
    std::vector<std::string> entries = list.Entries();
    return {entries.begin(), entries.end()};
}

std::set<std::pair<std::string, uint16_t>> ProxySet(const RandomProxies& proxies) {
    std::set<std::pair<std::string, uint16_t>> set;
    for (const UpstreamProxy& proxy : proxies) {
        set.emplace(proxy.m_host, proxy.m_port);
    }
    return set;
}

void CheckFound(const UrlList& list, std::string_view text, const std::optional<std::string>& found,
                std::string_view starred) {
    if (!found) {
        Check(!list.Contains(text), "an entry equal to the text is always found", text);
        return;
    }
    Check(list.Contains(*found), "what is found is an entry", text);
    Check(text.starts_with(*found) || (!starred.empty() && starred.starts_with(*found)),
          "what is found begins the text", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pexom::fuzz::FuzzInput input(data, size);
    uint8_t choice = input.Byte();
    std::string_view probe = input.Field(200);
    std::string_view text = input.Rest();

    std::vector<std::string> entries = ReadListEntries(text);
    for (const std::string& entry : entries) {
        Check(!entry.empty() && entry.size() <= 4095, "an entry is a line piece of text", entry);
        Check(entry.front() != ' ' && entry.front() != '\t' && entry.front() != '#' &&
                  entry.front() != ';',
              "comments and leading blanks never make an entry", entry);
        Check(entry.back() != ' ' && entry.back() != '\r' && entry.find('\n') == std::string::npos,
              "an entry has no line end nor trailing blank", entry);
    }

    UrlList list;
    for (const std::string& entry : entries) {
        list.Insert(entry);
    }
    CheckFound(list, probe, list.FindPrefix(probe), {});
    for (size_t i = 0; i < entries.size() && i < 8; ++i) {
        Check(list.FindPrefix(entries[i]) == entries[i], "an entry finds itself", entries[i]);
    }
    std::optional<std::string> reject;
    if (auto entry = FindRejectEntry(list, probe)) {
        reject = entry->text;
    }
    size_t dot = probe.size() > 1 ? probe.find('.', 1) : std::string_view::npos;
    std::string starred = dot == std::string_view::npos ? "" : "*" + std::string(probe.substr(dot));
    CheckFound(list, probe, reject, starred);

    if ((choice & 1) != 0) {
        // Saving over the file the list came from, then loading it again, gives the same list.
        const std::string& path = pexom::fuzz::ScratchFile();
        Check(ReplaceFileContent(path, text), "the scratch file is written");
        Check(SaveUrlList(path, list), "a list is saved");
        UrlList again;
        LoadUrlList(path, again);
        Check(EntriesOf(again) == EntriesOf(list), "a saved list loads back the same", text);
    }
    if ((choice & 2) != 0) {
        // The same for the relay proxies; a duplicate line may come back more often, but no
        // proxy is lost or made up.
        const std::string& path = pexom::fuzz::ScratchFile();
        Check(ReplaceFileContent(path, text), "the scratch file is written");
        RandomProxies proxies;
        LoadProxyList(path, proxies);
        for (const UpstreamProxy& proxy : proxies) {
            Check(!proxy.m_host.empty() && proxy.m_host.find(':') == std::string::npos,
                  "a proxy has a host name without a colon", text);
        }
        Check(SaveProxyList(path, proxies), "a proxy list is saved");
        RandomProxies again;
        LoadProxyList(path, again);
        Check(ProxySet(again) == ProxySet(proxies), "a saved proxy list loads back the same", text);
    }
    return 0;
}
