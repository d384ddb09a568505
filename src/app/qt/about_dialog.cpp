// SPDX-License-Identifier: MIT
#include "app/qt/about_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "app/startup.h"
#include "report/log.h"

namespace pexom {

namespace {

bool g_versionLogged = false;

}  // namespace

QIcon ProgramIcon() {
    // The installed icon of the desktop entry when the icon theme has it, else a drawn one.
    static const QIcon kIcon = [] {
        QPixmap pixmap(64, 64);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(44);
        painter.setFont(font);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, "p");
        return QIcon::fromTheme("pexom", QIcon(pixmap));
    }();
    return kIcon;
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutDialog");
    setWindowTitle(tr("About pexom"));
    auto* layout = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(48, 48));
    layout->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    layout->addWidget(new QLabel(tr("pexom: a personal caching and filtering HTTP proxy"), this), 0,
                      1);
    auto* version = new QLabel(this);
    version->setObjectName("Label1016");
    const std::string& text = g_appState.m_version;
    if (!text.empty()) {
        version->setText(tr("pexom version %1").arg(QString::fromStdString(text)));
        // The first opening of the run leaves the version in the log.
        if (!g_versionLogged) {
            g_versionLogged = true;
            Log::AddListLine("pexom version " + text);
        }
    }
    layout->addWidget(version, 1, 1);
    layout->addWidget(new QLabel(tr("Copyright (c) the pexom developers, MIT licence"), this), 2,
                      1);
    layout->addWidget(new QLabel(tr("A proxy of your own, for your own desktop"), this), 3, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("Button1");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons, 4, 0, 1, 2);
}

}  // namespace pexom
