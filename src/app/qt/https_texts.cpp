// SPDX-License-Identifier: MIT
#include "app/qt/https_texts.h"

#include <QStringList>

#include "app/qt/qt_text.h"

namespace pexom {

namespace {

QString CaPlace(const std::optional<CaInBrowsers>& ca) {
    if (!ca) {
        return HttpsTexts::tr("no home folder for the CA");
    }
    if (ca->m_certutilMissing) {
        return HttpsTexts::tr("certutil missing: the browsers cannot be checked");
    }
    if (ca->m_holding == 0) {
        return HttpsTexts::tr("CA not in the browsers");
    }
    if (ca->m_holding < ca->m_databases) {
        return HttpsTexts::tr("CA in %1 of %2 browser databases")
            .arg(ca->m_holding)
            .arg(ca->m_databases);
    }
    return HttpsTexts::tr("CA in the browsers");
}

}  // namespace

QString HttpsTexts::State(InspectionState inspection, const std::optional<CaInBrowsers>& ca) {
    switch (inspection) {
        case InspectionState::On:
            return QStringList{tr("HTTPS inspected"), CaPlace(ca)}.join(" · ");
        case InspectionState::NoUsableCa:
            return tr("HTTPS not inspected: no usable CA");
        case InspectionState::Off:
            break;
    }
    return tr("HTTPS not inspected");
}

QString HttpsTexts::InstallTitle() {
    return tr("Install the CA in the browsers");
}

QString HttpsTexts::InstallQuestion() {
    return tr(
        "Chromium and Firefox of this user will trust pexom's local CA for every site, so "
        "that pexom can look inside HTTPS when inspection is on. The CA was made on this "
        "machine and its key never leaves it. Add it to the browsers?");
}

QString HttpsTexts::InstallReport(const CaReport& report) {
    QStringList lines;
    for (const std::string& line : report.m_done) {
        lines.push_back(FromCore(line));
    }
    for (const std::string& line : report.m_failed) {
        lines.push_back(FromCore(line));
    }
    return lines.join("\n");
}

}  // namespace pexom
