// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <string>

namespace pexom {

// One page of the setup dialog: its controls, named by their resource ids, shown from the
// stored settings and lists by Load, checked by Validate and stored by Save.
class SetupPage : public QWidget {
    Q_OBJECT

  public:
    SetupPage(int index, int helpContext) : m_helpContext(helpContext) {
        setObjectName(QString("Page%1").arg(index));
    }

    int HelpContext() const { return m_helpContext; }

    virtual QString Title() const = 0;
    virtual void Load() = 0;
    // Whether the entries pass their checks; the first that fails is reported in a box (or, for
    // a missing cache folder, offered for creation).
    virtual bool Validate() const { return true; }
    // Stores what differs from the stored values. settingsChanged: a page before this one
    // changed a setting. Returns whether this page changed one (lists are not settings).
    virtual bool Save(bool settingsChanged) = 0;

  private:
    int m_helpContext;
};

// What the checks and the stores read of an edit: its first length characters.
inline std::string EditText(const QLineEdit* edit, int length) {
    return edit->text().left(length).toStdString();
}

}  // namespace pexom
