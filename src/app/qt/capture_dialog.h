// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <string>

#include "app/capture.h"

class QLabel;
class QLineEdit;

namespace pexom {

// "Add cache folder" (106): the proposed entry, the list to file it in and the message line.
// Controls: "Edit1017", "Radio1018" to "Radio1021" (cache folders 1 to 4), "Radio1022" (the
// reject list), "Label1028", "Button1" and "Button2".
class CaptureDialog final : public QDialog {
    Q_OBJECT

  public:
    CaptureDialog(ListType list, const CaptureProposal& proposal, QWidget* parent);

    ListType List() const { return m_list; }
    const std::string& Entry() const { return m_entry; }
    // OK: the dialog ends only when its checks pass.
    void Confirm();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void TakeEdit();
    void Validate();

    QLineEdit* m_edit = nullptr;
    QLabel* m_messageLine = nullptr;
    ListType m_list;
    std::string m_entry;
    std::string m_message;
};

// Shows the dialog and files its entry with AppendToList when it ends with OK.
void AddUrlToCacheList(ListType list, const CaptureProposal& proposal);

}  // namespace pexom
