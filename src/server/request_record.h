// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "cache/resource_kinds.h"
#include "http/proxy_answers.h"

namespace pexom {

// Connect is a head's only: a tunnel keeps no request record.
enum class Method { Get, Post, Head, Connect };

// The request being handled; every field is back to its default for the next request.
struct RequestRecord {
    Method m_method = Method::Get;
    std::string m_url;    // as the log shows it, without a password; empty: none taken
    std::string m_path;   // empty: none
    std::string m_query;  // empty: none
    bool m_noCache = false;
    bool m_noStore = false;
    bool m_viaRelay = false;  // through a relay proxy, unless the host is on the non-proxy list
    // Inside an inspected HTTPS session: the request goes to the server itself over the
    // session, in origin-form, whichever route carries the session.
    bool m_https = false;
    int m_kind = kUnsetResourceKind;
    bool m_closeAfterHeaders = false;  // a browser that wants a bodiless answer to close
    bool m_keepServerLength = false;   // a browser that wants the server's own Content-Length
    bool m_hasBody = false;            // a body follows the head to the server
    // The codings of the browser's Accept-Encoding the proxy can take off; empty: none named.
    std::string m_acceptedCodings;
    // What the proxy's own answer to the request says beyond its kind.
    AnswerDetail m_answerDetail;

    bool IsGet() const { return m_method == Method::Get; }
    // The request is written for a relay proxy to read (absolute URL, the proxy's fields kept).
    bool WritesToRelay() const { return m_viaRelay && !m_https; }
    bool IsHead() const { return m_method == Method::Head; }
};

}  // namespace pexom
