// FieldCells: a row of a configuration list (ConfigDialogRows' FieldRow) as the text cells of the
// dialog's list view, whose columns are the fields in table order, and the columns themselves.
// User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "engine/config/ConfigField.h"
#include "ui/config/CListPage.h"

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class Field>
QStringList toCells(const FieldRow<Field>& row) {
    QStringList cells;
    for (const FieldInfo<Field>& info : fieldTable(Field{}))
        cells << QString::fromStdString(row[info.field]);
    return cells;
}

// The row whose first field is in column `firstColumn` (a list may show two tables side by side).
template <class Field>
FieldRow<Field> fromCells(const QStringList& cells, qsizetype firstColumn = 0) {
    FieldRow<Field> row;
    for (const FieldInfo<Field>& info : fieldTable(Field{})) {
        const qsizetype column = firstColumn + static_cast<qsizetype>(fieldIndex(info.field));
        if (column < cells.size()) row[info.field] = cells[column].toStdString();
    }
    return row;
}

// The list view's columns: each field's header and width.
template <class Field>
QList<CListPage::Column> fieldColumns() {
    QList<CListPage::Column> columns;
    for (const FieldInfo<Field>& info : fieldTable(Field{}))
        columns.append({toQString(info.header), info.columnWidth});
    return columns;
}
