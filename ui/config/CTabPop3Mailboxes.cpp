#include "ui/config/CTabPop3Mailboxes.h"

#include <QPushButton>

#include "engine/config/ConfigDialogRows.h"
#include "ui/config/CTabMailboxEdit.h"
#include "ui/config/ConfigureControlIds.h"
#include "ui/config/FieldCells.h"

CTabPop3Mailboxes::CTabPop3Mailboxes(QWidget* parent)
    : CListPage("List of Pop3 Mailboxes", MailboxPageIds::kList, fieldColumns<MailboxField>(),
                {MailboxPageIds::kAdd, MailboxPageIds::kEdit, MailboxPageIds::kDelete},
                "Delete pop3 mailbox?", parent) {
    connect(addButton("&Up", MailboxPageIds::kUp), &QPushButton::clicked, this,
            &CTabPop3Mailboxes::up);
    connect(addButton("&Down", MailboxPageIds::kDown), &QPushButton::clicked, this,
            &CTabPop3Mailboxes::down);
}

QStringList CTabPop3Mailboxes::newRowCells() const {
    return toCells(ConfigDialogRows::MailboxRow::newRow());
}

bool CTabPop3Mailboxes::runEditor(QStringList& cells, bool) {
    CTabMailboxEdit editor(fromCells<MailboxField>(cells), this);
    if (editor.exec() != QDialog::Accepted) return false;
    cells = toCells(editor.row());
    return true;
}
