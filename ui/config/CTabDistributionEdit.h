// CTabDistributionEdit: the small dialog that adds or changes one entry of the distribution list.
//
// It starts from the row's four cells and gives them back changed. The friendly name counts only
// while "Check Friendly Name Also" is checked (clearing the box empties it), and leaving the
// received-address box fills an empty recipient box with the same address. OK accepts any
// content. User-interface thread only.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;

class CTabDistributionEdit : public QDialog {
    Q_OBJECT
public:
    CTabDistributionEdit(const QStringList& cells, QWidget* parent = nullptr);

    QStringList cells() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onCheckFriendlyName(bool checked);

    QCheckBox* checkFriendlyName_;
    QLineEdit* friendlyName_;
    QLineEdit* receivedEmail_;
    QLineEdit* recipient_;
    QLineEdit* alternateRecipient_;
};
