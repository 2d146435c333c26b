// CTabMailboxEdit: the small dialog that adds or changes one row of the mailbox list.
//
// It starts from the row's cells and gives them back changed, one control per mailbox field,
// each box taking its field's limit and case from the field table, and one box per setting of the
// mailbox kept beside VLQRIN.CFG (MailboxSettings.h): the "signin" group in its own box
// (CSignInBox), every other setting in the form, each made from its row (CSettingBox). OK needs a
// recipient that is not blank (it is kept trimmed) and settings that MailboxSettingsCheck accepts,
// nothing else is checked. A distribution mode typed by hand is kept as typed and stored as
// Default.
//
// "Sign in..." (CSignInBox) is the hook for the token engine: the host that can run a sign-in
// calls signInBox()->setSignInAvailable(true), connects signInRequested, and reports back with
// signInBox()->showSignInResult. Until then the button stays disabled. User-interface thread
// only.
#pragma once

#include <QDialog>
#include <array>

#include "engine/config/ConfigDialogRows.h"

class QLineEdit;
class CSettingBox;
class CSignInBox;

class CTabMailboxEdit : public QDialog {
    Q_OBJECT
public:
    using Row = ConfigDialogRows::MailboxRow;

    CTabMailboxEdit(const Row& row, const MailboxSettings& settings = {},
                    QWidget* parent = nullptr);

    Row row() const;
    MailboxSettings settings() const;
    CSignInBox* signInBox() const { return signIn_; }

public slots:
    void accept() override;

signals:
    // "Sign in..." was clicked for the mailbox shown (its server text and user name as typed,
    // with the sign-in settings shown, saved or not).
    void signInRequested(const std::string& server, const std::string& mailbox,
                         const SignInSettings& settings);
    // "Sign in with a code..." was clicked, likewise.
    void deviceSignInRequested(const std::string& server, const std::string& mailbox,
                               const SignInSettings& settings);

private:
    // A text box for `field`, with its limit and case; registered as the field's control.
    QLineEdit* addBox(MailboxField field, int id);
    QWidget* control(MailboxField field) const { return controls_[fieldIndex(field)]; }

    // The control that edits each field: a check box, a text box or the mode's combo box.
    std::array<QWidget*, Row::kCount> controls_{};
    QLineEdit* recipient_ = nullptr;
    CSignInBox* signIn_ = nullptr;
    // The boxes of the settings outside the sign-in group, by their rows; null for the others.
    std::array<CSettingBox*, kMailboxSettings.size()> settingBoxes_{};
};
