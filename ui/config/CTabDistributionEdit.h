// CTabDistributionEdit: the small dialog that adds or changes one entry of the distribution list.
//
// It starts from the row's cells and gives them back changed, one box per distribution field,
// each taking its field's limit and case from the field table. The friendly name counts only
// while "Check Friendly Name Also" is checked (clearing the box empties it), and leaving the
// received-address box fills an empty recipient box with the same address. OK accepts any
// content. User-interface thread only.
#pragma once

#include <QDialog>
#include <array>

#include "engine/config/ConfigDialogRows.h"

class QCheckBox;
class QLineEdit;

class CTabDistributionEdit : public QDialog {
    Q_OBJECT
public:
    using Row = ConfigDialogRows::DistributionRow;

    CTabDistributionEdit(const Row& row, QWidget* parent = nullptr);

    Row row() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The box for `field`, with its limit and case; registered as the field's box.
    QLineEdit* addBox(DistributionField field, int id);
    QLineEdit* box(DistributionField field) const { return boxes_[fieldIndex(field)]; }
    void onCheckFriendlyName(bool checked);

    QCheckBox* checkFriendlyName_;
    std::array<QLineEdit*, Row::kCount> boxes_{};
    // The address last copied into the blank recipient, while it stands there unchanged: the
    // recipient box selects it whenever it takes the focus, so that typing replaces it.
    QString copiedRecipient_;
};
