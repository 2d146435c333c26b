// CTabPop3Mailboxes: the "Pop3 Mailboxes" page of the configuration dialog: the list of POP3
// mailboxes in download order, with Add, Edit, Delete, Up and Down.
//
// The columns are the mailbox fields (MailboxField.h) in table order; the password's is hidden.
// User-interface thread only.
#pragma once

#include "ui/config/CListPage.h"

class CTabPop3Mailboxes : public CListPage {
    Q_OBJECT
public:
    explicit CTabPop3Mailboxes(QWidget* parent = nullptr);

public slots:
    void up() { moveCurrent(-1); }
    void down() { moveCurrent(1); }

protected:
    QStringList newRowCells() const override;
    bool runEditor(QStringList& cells, bool adding) override;
};
