// SPDX-License-Identifier: MIT
#pragma once

#include <array>

#include "app/qt/setup_page.h"
#include "config/settings.h"
#include "config/settings_table.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace pexom {

// A check box shown for a flag of the settings' table.
struct SettingCheck {
    QCheckBox* m_box = nullptr;
    SettingKey m_key;
};

// "Basic": the server port, the dial-up, tray and log flags, and the upstream proxy
// ("Edit1007", "Check1008" to "Check1012", "Group1068" with "Edit1013" and "Edit1014").
class BasicPage final : public SetupPage {
    Q_OBJECT

  public:
    explicit BasicPage(int index);
    QString Title() const override { return tr("Basic"); }
    void Load() override;
    bool Validate() const override;
    bool Save(bool settingsChanged) override;

  private:
    QLineEdit* m_port = nullptr;
    std::array<SettingCheck, 3> m_checks;
    QCheckBox* m_viaProxy = nullptr;
    QGroupBox* m_relay = nullptr;
    QLineEdit* m_relayServer = nullptr;
    QLineEdit* m_relayPort = nullptr;
};

// "Ads and scripts": banners, the three detections, the fixer and what a detection does
// ("Check1015", "Check1061" to "Check1063", "CheckFixer", "Group1067" with "Radio1059" and
// "Radio1060").
class FilterPage final : public SetupPage {
    Q_OBJECT

  public:
    explicit FilterPage(int index);
    QString Title() const override { return tr("Ads and scripts"); }
    void Load() override;
    // The action on detection is stored when a detection is on or a setting changed before.
    bool Save(bool settingsChanged) override;

  private:
    void ShowAction();

    // The banner rule, the detections, then the fixer (silent: it asks nothing).
    std::array<SettingCheck, 5> m_checks;
    static constexpr size_t kDetections = 3;
    QGroupBox* m_action = nullptr;
    QRadioButton* m_disable = nullptr;
    QRadioButton* m_confirm = nullptr;
};

// "Other": the access rule and the cache folders ("Radio1051" to "Radio1053", "Edit1054";
// "Edit1006" and "Edit1029" to "Edit1032", each with its "Browse0" to "Browse4"). A folder may
// be written with "~" for the home folder; a missing one is offered for creation.
class OtherPage final : public SetupPage {
    Q_OBJECT

  public:
    explicit OtherPage(int index);
    QString Title() const override { return tr("Other"); }
    void Load() override;
    bool Validate() const override;
    bool Save(bool settingsChanged) override;

  private:
    QRadioButton* m_localhost = nullptr;
    QRadioButton* m_network = nullptr;
    QRadioButton* m_open = nullptr;
    // Browse: a folder chooser opened at the edit's folder, or at home.
    void ChooseFolder(QLineEdit* edit, const QString& caption);

    QLineEdit* m_networkEdit = nullptr;
    std::array<QLineEdit*, kCacheFolderCount> m_folders{};
};

}  // namespace pexom
