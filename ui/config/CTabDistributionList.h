// CTabDistributionList: the "Distribution List" page of the configuration dialog: which received
// address goes to which local recipient, with Add, Edit and Delete.
//
// Cells of a row: received email, friendly name, recipient, alternate recipient.
// User-interface thread only.
#pragma once

#include "ui/config/CListPage.h"

class CTabDistributionList : public CListPage {
    Q_OBJECT
public:
    static constexpr int kListId = 1015;

    explicit CTabDistributionList(QWidget* parent = nullptr);

protected:
    QStringList newRowCells() const override;
    bool runEditor(QStringList& cells, bool adding) override;
};
