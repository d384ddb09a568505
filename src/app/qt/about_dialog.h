// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

namespace pexom {

// "About pexom" (105): the program's icon, description, version, copyright and web address.
class AboutDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit AboutDialog(QWidget* parent);
};

// The program's icon (101), drawn once.
QIcon ProgramIcon();

}  // namespace pexom
