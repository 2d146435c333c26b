/*
 * Links the mailbox page's list rows to the mailbox editor. Each row's cells are the mailbox
 * fields in table order, then one cell per mailbox setting, and cellsOf, mailboxOf and settingsOf
 * convert between those cells and the two parts. Add and Edit both go through runEditor, which
 * splits the cells, opens the editor and writes the edited parts back only on OK.
 */
#include "ui/config/CTabPop3Mailboxes.h"

#include <QPushButton>

#include "engine/config/ConfigDialogRows.h"
#include "ui/config/CTabMailboxEdit.h"
#include "ui/config/ConfigureControlIds.h"
#include "ui/config/FieldCells.h"

CTabPop3Mailboxes::CTabPop3Mailboxes(QWidget* parent)
    : CListPage("List of Pop3 Mailboxes", MailboxPageIds::kList,
                fieldColumns<MailboxField>() + settingColumns(kMailboxSettings),
                {MailboxPageIds::kAdd, MailboxPageIds::kEdit, MailboxPageIds::kDelete},
                "Delete pop3 mailbox?", parent) {
    connect(addButton("&Up", MailboxPageIds::kUp), &QPushButton::clicked, this,
            &CTabPop3Mailboxes::up);
    connect(addButton("&Down", MailboxPageIds::kDown), &QPushButton::clicked, this,
            &CTabPop3Mailboxes::down);
}

QStringList CTabPop3Mailboxes::cellsOf(const ConfigDialogRows::MailboxRow& mailbox,
                                       const MailboxSettings& settings) {
    return toCells(mailbox) + settingCells(kMailboxSettings, settings);
}

ConfigDialogRows::MailboxRow CTabPop3Mailboxes::mailboxOf(const QStringList& cells) {
    return fromCells<MailboxField>(cells);
}

MailboxSettings CTabPop3Mailboxes::settingsOf(const QStringList& cells) {
    // Setting cells start right after the last field column, so the offset is the field table's
    // size: with N fields the first setting is read from column N.
    return settingsFromCells<MailboxSettings>(kMailboxSettings, cells,
                                              static_cast<qsizetype>(kMailboxFields.size()));
}

QStringList CTabPop3Mailboxes::newRowCells() const {
    return cellsOf(ConfigDialogRows::MailboxRow::newRow(), MailboxSettings{});
}

bool CTabPop3Mailboxes::runEditor(QStringList& cells, bool) {
    CTabMailboxEdit editor(mailboxOf(cells), settingsOf(cells), this);
    // Emitted before exec so that a host can connect the editor's sign-in signals while the editor
    // is open. The editor lives on the stack, so the pointer is good only until runEditor returns.
    emit editorOpened(&editor);
    // On Cancel the cells are left untouched, and false reports that nothing was edited.
    if (editor.exec() != QDialog::Accepted) return false;
    cells = cellsOf(editor.row(), editor.settings());
    return true;
}
