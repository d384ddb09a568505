// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "app/ca_commands.h"
#include "app/proxy_status.h"

namespace pexom {

// The window's words for HTTPS inspection: its state in the status bar, and the command that
// adds the local CA to the user's browsers.
class HttpsTexts final : public QObject {
    Q_OBJECT

  public:
    // "HTTPS inspected · CA in the browsers", "HTTPS not inspected"... ca: where the CA stands
    // in the browsers, none when it was not looked for.
    static QString State(InspectionState inspection, const std::optional<CaInBrowsers>& ca);
    static QString InstallTitle();
    static QString InstallQuestion();
    // The install's report, one line for each thing it did or could not do.
    static QString InstallReport(const CaReport& report);
};

}  // namespace pexom
