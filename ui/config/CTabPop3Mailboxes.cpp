#include "ui/config/CTabPop3Mailboxes.h"

#include <QPushButton>

#include "engine/config/ConfigDialogRows.h"
#include "ui/config/CTabMailboxEdit.h"
#include "ui/config/ConfigureControlIds.h"
#include "ui/config/FieldCells.h"

CTabPop3Mailboxes::CTabPop3Mailboxes(QWidget* parent)
    : CListPage("List of Pop3 Mailboxes", MailboxPageIds::kList,
                fieldColumns<MailboxField>() + fieldColumns<SignInField>(),
                {MailboxPageIds::kAdd, MailboxPageIds::kEdit, MailboxPageIds::kDelete},
                "Delete pop3 mailbox?", parent) {
    connect(addButton("&Up", MailboxPageIds::kUp), &QPushButton::clicked, this,
            &CTabPop3Mailboxes::up);
    connect(addButton("&Down", MailboxPageIds::kDown), &QPushButton::clicked, this,
            &CTabPop3Mailboxes::down);
}

QStringList CTabPop3Mailboxes::cellsOf(const ConfigDialogRows::MailboxRow& mailbox,
                                       const ConfigDialogRows::SignInRow& signIn) {
    return toCells(mailbox) + toCells(signIn);
}

ConfigDialogRows::MailboxRow CTabPop3Mailboxes::mailboxOf(const QStringList& cells) {
    return fromCells<MailboxField>(cells);
}

ConfigDialogRows::SignInRow CTabPop3Mailboxes::signInOf(const QStringList& cells) {
    return fromCells<SignInField>(cells, static_cast<qsizetype>(kMailboxFields.size()));
}

QStringList CTabPop3Mailboxes::newRowCells() const {
    return cellsOf(ConfigDialogRows::MailboxRow::newRow(), ConfigDialogRows::SignInRow::newRow());
}

bool CTabPop3Mailboxes::runEditor(QStringList& cells, bool) {
    CTabMailboxEdit editor(mailboxOf(cells), signInOf(cells), this);
    emit editorOpened(&editor);
    if (editor.exec() != QDialog::Accepted) return false;
    cells = cellsOf(editor.row(), editor.signInRow());
    return true;
}
