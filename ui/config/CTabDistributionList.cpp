#include "ui/config/CTabDistributionList.h"

#include "ui/config/CTabDistributionEdit.h"

CTabDistributionList::CTabDistributionList(QWidget* parent)
    : CListPage("List of Recipients", kListId,
                {{"Recieved Email", 140},
                 {"Friendly Name", 140},
                 {"Recipient", 140},
                 {"Alternate Recipient", 140}},
                {1016, 1017, 1018}, "Delete distribution list entry?", parent) {}

QStringList CTabDistributionList::newRowCells() const {
    return {"", "", "", ""};
}

bool CTabDistributionList::runEditor(QStringList& cells, bool) {
    CTabDistributionEdit editor(cells, this);
    if (editor.exec() != QDialog::Accepted) return false;
    cells = editor.cells();
    return true;
}
