/*
 * Adapts CListPage to distribution rows. The constructor passes the list's title, control ids,
 * field columns and delete question, and runEditor converts the cells to a row for
 * CTabDistributionEdit and back.
 */
#include "ui/config/CTabDistributionList.h"

#include "engine/config/ConfigDialogRows.h"
#include "ui/config/CTabDistributionEdit.h"
#include "ui/config/ConfigureControlIds.h"
#include "ui/config/FieldCells.h"

CTabDistributionList::CTabDistributionList(QWidget* parent)
    : CListPage(
          "List of Recipients", DistributionPageIds::kList, fieldColumns<DistributionField>(),
          {DistributionPageIds::kAdd, DistributionPageIds::kEdit, DistributionPageIds::kDelete},
          "Delete distribution list entry?", parent) {}

QStringList CTabDistributionList::newRowCells() const {
    return toCells(ConfigDialogRows::DistributionRow::newRow());
}

bool CTabDistributionList::runEditor(QStringList& cells, bool) {
    CTabDistributionEdit editor(fromCells<DistributionField>(cells), this);
    // On cancel the cells are left untouched and false is returned.
    if (editor.exec() != QDialog::Accepted) return false;
    cells = toCells(editor.row());
    return true;
}
