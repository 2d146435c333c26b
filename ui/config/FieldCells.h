// FieldCells: a row of a configuration list (ConfigDialogRows' FieldRow) and the settings of a
// settings table (SettingInfo.h) as the text cells of the dialog's list view, whose columns are the
// fields and the settings in table order, and the columns themselves. User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "engine/config/ConfigField.h"
#include "engine/config/SettingValues.h"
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

// The settings of `values` as cells, one per row of `table` (SettingValues::cell).
template <class Row, std::size_t N, class Owner>
QStringList settingCells(const std::array<Row, N>& table, const Owner& values) {
    QStringList cells;
    for (const Row& row : table)
        cells << QString::fromStdString(SettingValues::cell(row.info, row.access.get(values)));
    return cells;
}

// The settings whose cells start at column `firstColumn`; a cell that holds no value of its
// setting's kind leaves the default.
template <class Owner, class Row, std::size_t N>
Owner settingsFromCells(const std::array<Row, N>& table, const QStringList& cells,
                        qsizetype firstColumn) {
    Owner values;
    for (std::size_t i = 0; i < N; ++i) {
        const qsizetype column = firstColumn + static_cast<qsizetype>(i);
        if (column >= cells.size()) break;
        const Row& row = table[i];
        row.access.set(values, SettingValues::fromCell(row.info, cells[column].toStdString(),
                                                       row.access.get(values)));
    }
    return values;
}

// The list view's columns of the settings: each one's label and width.
template <class Row, std::size_t N>
QList<CListPage::Column> settingColumns(const std::array<Row, N>& table) {
    QList<CListPage::Column> columns;
    for (const Row& row : table) columns.append({toQString(row.info.label), row.info.columnWidth});
    return columns;
}
