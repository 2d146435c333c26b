#include "ui/config/CTabPop3Mailboxes.h"

#include <QPushButton>

#include "ui/config/CTabMailboxEdit.h"

CTabPop3Mailboxes::CTabPop3Mailboxes(QWidget* parent)
    : CListPage("List of Pop3 Mailboxes", kListId,
                {{"Enabled", 30},
                 {"Pop3 Server", 80},
                 {"Mailbox", 120},
                 {"Password", 0},
                 {"Recipient", 100},
                 {"Alternate Recipient", 100},
                 {"Delete Mail", 20},
                 {"Maximum Size", 40},
                 {"Use Dist. List", 60}},
                {1012, 1013, 1014}, "Delete pop3 mailbox?", parent) {
    connect(addButton("&Up", 1015), &QPushButton::clicked, this, &CTabPop3Mailboxes::up);
    connect(addButton("&Down", 1016), &QPushButton::clicked, this, &CTabPop3Mailboxes::down);
}

QStringList CTabPop3Mailboxes::newRowCells() const {
    return {"Yes", "", "", "", "", "", "Yes", "0", "Default"};
}

bool CTabPop3Mailboxes::runEditor(QStringList& cells, bool) {
    CTabMailboxEdit editor(cells, this);
    if (editor.exec() != QDialog::Accepted) return false;
    cells = editor.cells();
    return true;
}
