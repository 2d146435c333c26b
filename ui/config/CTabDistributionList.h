// CTabDistributionList: the "Distribution List" page of the configuration dialog: which received
// address goes to which local recipient, with Add, Edit and Delete.
//
// The columns are the distribution fields (DistributionField.h) in table order. User-interface
// thread only.
#pragma once

#include "ui/config/CListPage.h"

class CTabDistributionList : public CListPage {
    Q_OBJECT
public:
    explicit CTabDistributionList(QWidget* parent = nullptr);

protected:
    QStringList newRowCells() const override;
    bool runEditor(QStringList& cells, bool adding) override;
};
