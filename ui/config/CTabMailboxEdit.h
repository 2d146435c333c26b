// CTabMailboxEdit: the small dialog that adds or changes one row of the mailbox list.
//
// It starts from the row's cells and gives them back changed, one control per mailbox field,
// each box taking its field's limit and case from the field table; OK needs a recipient that is
// not blank (it is kept trimmed), nothing else is checked. A distribution mode typed by hand is
// kept as typed and stored as Default. User-interface thread only.
#pragma once

#include <QDialog>
#include <array>

#include "engine/config/ConfigDialogRows.h"

class QLineEdit;

class CTabMailboxEdit : public QDialog {
    Q_OBJECT
public:
    using Row = ConfigDialogRows::MailboxRow;

    CTabMailboxEdit(const Row& row, QWidget* parent = nullptr);

    Row row() const;

public slots:
    void accept() override;

private:
    // A text box for `field`, with its limit and case; registered as the field's control.
    QLineEdit* addBox(MailboxField field, int id);
    QWidget* control(MailboxField field) const { return controls_[fieldIndex(field)]; }

    // The control that edits each field: a check box, a text box or the mode's combo box.
    std::array<QWidget*, Row::kCount> controls_{};
    QLineEdit* recipient_ = nullptr;
};
