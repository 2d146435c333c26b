// CTabPop3Mailboxes: the "Pop3 Mailboxes" page of the configuration dialog: the list of POP3
// mailboxes in download order, with Add, Edit, Delete, Up and Down.
//
// Cells of a row: "Yes"/"No" enabled, server, mailbox, password (a hidden column), recipient,
// alternate recipient, "Yes"/"No" delete after download, maximum size, distribution-mode label.
// User-interface thread only.
#pragma once

#include "ui/config/CListPage.h"

class CTabPop3Mailboxes : public CListPage {
    Q_OBJECT
public:
    static constexpr int kListId = 1011;

    explicit CTabPop3Mailboxes(QWidget* parent = nullptr);

public slots:
    void up() { moveCurrent(-1); }
    void down() { moveCurrent(1); }

protected:
    QStringList newRowCells() const override;
    bool runEditor(QStringList& cells, bool adding) override;
};
