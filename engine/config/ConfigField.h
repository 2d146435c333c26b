// ConfigField: what the fields of the configuration's two lists (mailboxes, distribution entries)
// have in common: their entry in a field table, and a row of the dialog's cells indexed by field.
//
// Each list names its fields in an enum whose order is the order of the dialog's columns, and
// keeps one table (MailboxField.h, DistributionField.h) in that order. The record, the dialog,
// ConfigDialogRows and the readable TOML document all take a field's limits, header, key and case
// rule from there. Constants and plain values; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// Which letters a text field accepts: the gateway compares addresses in upper case, so the
// dialog turns what is typed in an address box into upper case and the TOML reader refuses lower
// case there.
enum class LetterCase { Any, Upper };

template <class Field>
struct FieldInfo {
    Field field;
    std::string_view tomlKey;
    std::string_view header;  // the column header of the dialog's list
    int columnWidth;          // 0: a hidden column
    // Texts: the most characters the record keeps (its fixed field size less the NUL); 0 for the
    // other fields.
    std::size_t storedLimit;
    // The most characters the dialog's box takes (digits for a number); 0 when the field has no
    // box. A box may take fewer characters than the record keeps, never more.
    std::size_t dialogLimit;
    LetterCase letterCase;
    std::string_view newRowCell;  // the cell of a row the dialog's Add starts from
};

// The position of a field in its table and in a row of cells.
template <class Field>
constexpr std::size_t fieldIndex(Field field) {
    return static_cast<std::size_t>(field);
}

// Whether every entry sits at the position of its field and no text box takes more than the
// record keeps; checked once per table at compile time.
template <class Field, std::size_t N>
constexpr bool isWellFormed(const std::array<FieldInfo<Field>, N>& table) {
    for (std::size_t i = 0; i < N; ++i) {
        if (fieldIndex(table[i].field) != i) return false;
        if (table[i].storedLimit > 0 && table[i].dialogLimit > table[i].storedLimit) return false;
    }
    return true;
}

// The dialog's cells of one row, as shown (the mailbox flags as "Yes"/"No", the size in decimal,
// the mode's label), reached by field. `fieldTable(Field{})` is the list's table.
template <class Field>
class FieldRow {
public:
    static constexpr std::size_t kCount = fieldTable(Field{}).size();

    FieldRow() = default;
    // The named cells; the others are empty.
    FieldRow(std::initializer_list<std::pair<Field, std::string>> cells) {
        for (const auto& [field, text] : cells) (*this)[field] = text;
    }

    // The row the dialog's Add starts from.
    static FieldRow newRow() {
        FieldRow row;
        for (const FieldInfo<Field>& info : fieldTable(Field{}))
            row[info.field] = std::string(info.newRowCell);
        return row;
    }

    std::string& operator[](Field field) { return cells_[fieldIndex(field)]; }
    const std::string& operator[](Field field) const { return cells_[fieldIndex(field)]; }

    friend bool operator==(const FieldRow&, const FieldRow&) = default;

private:
    std::array<std::string, kCount> cells_;
};
