#include "ui/config/CTabPop3Mailboxes.h"

#include <QPushButton>

#include "engine/config/ConfigDialogRows.h"
#include "ui/config/CTabMailboxEdit.h"
#include "ui/config/ConfigureControlIds.h"
#include "ui/config/FieldCells.h"

CTabPop3Mailboxes::CTabPop3Mailboxes(QWidget* parent)
    : CListPage(
          "List of Pop3 Mailboxes", MailboxPageIds::kList,
          fieldColumns<MailboxField>() + fieldColumns<SignInField>() + fieldColumns<TrustField>(),
          {MailboxPageIds::kAdd, MailboxPageIds::kEdit, MailboxPageIds::kDelete},
          "Delete pop3 mailbox?", parent) {
    connect(addButton("&Up", MailboxPageIds::kUp), &QPushButton::clicked, this,
            &CTabPop3Mailboxes::up);
    connect(addButton("&Down", MailboxPageIds::kDown), &QPushButton::clicked, this,
            &CTabPop3Mailboxes::down);
}

QStringList CTabPop3Mailboxes::cellsOf(const ConfigDialogRows::MailboxRow& mailbox,
                                       const ConfigDialogRows::SignInRow& signIn,
                                       const ConfigDialogRows::TrustRow& trust) {
    return toCells(mailbox) + toCells(signIn) + toCells(trust);
}

ConfigDialogRows::MailboxRow CTabPop3Mailboxes::mailboxOf(const QStringList& cells) {
    return fromCells<MailboxField>(cells);
}

ConfigDialogRows::SignInRow CTabPop3Mailboxes::signInOf(const QStringList& cells) {
    return fromCells<SignInField>(cells, static_cast<qsizetype>(kMailboxFields.size()));
}

ConfigDialogRows::TrustRow CTabPop3Mailboxes::trustOf(const QStringList& cells) {
    return fromCells<TrustField>(
        cells, static_cast<qsizetype>(kMailboxFields.size() + kSignInFields.size()));
}

QStringList CTabPop3Mailboxes::newRowCells() const {
    return cellsOf(ConfigDialogRows::MailboxRow::newRow(), ConfigDialogRows::SignInRow::newRow(),
                   ConfigDialogRows::TrustRow::newRow());
}

bool CTabPop3Mailboxes::runEditor(QStringList& cells, bool) {
    CTabMailboxEdit editor(mailboxOf(cells), signInOf(cells), trustOf(cells), this);
    emit editorOpened(&editor);
    if (editor.exec() != QDialog::Accepted) return false;
    cells = cellsOf(editor.row(), editor.signInRow(), editor.trustRow());
    return true;
}
