// SPDX-License-Identifier: MIT
#include "app/qt/help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "app/data_files.h"

namespace pexom {

QString HelpFilePath() {
    std::string found = ProgramDataFiles().m_helpFile;
    if (!found.empty()) {
        return QString::fromStdString(found);
    }
    QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty()) {
        return "pexom.html";
    }
    return QDir(folder).filePath("pexom.html");
}

QString HelpUrl(int context) {
    QUrl url = QUrl::fromLocalFile(QFileInfo(HelpFilePath()).absoluteFilePath());
    url.setFragment(context == 0 ? QString("contents") : QString("context-%1").arg(context));
    return url.toString();
}

bool OpenHelp(int context) {
    return QDesktopServices::openUrl(QUrl(HelpUrl(context)));
}

}  // namespace pexom
