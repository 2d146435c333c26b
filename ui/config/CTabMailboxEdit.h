// CTabMailboxEdit: the small dialog that adds or changes one row of the mailbox list.
//
// It starts from the row's nine cells and gives them back changed; OK needs a recipient that is
// not blank (it is kept trimmed), nothing else is checked. A distribution mode typed by hand is
// kept as typed and stored as Default. User-interface thread only.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;

class CTabMailboxEdit : public QDialog {
    Q_OBJECT
public:
    CTabMailboxEdit(const QStringList& cells, QWidget* parent = nullptr);

    QStringList cells() const;

public slots:
    void accept() override;

private:
    QCheckBox* enabled_;
    QLineEdit* server_;
    QLineEdit* mailbox_;
    QLineEdit* password_;
    QLineEdit* maxSize_;
    QCheckBox* deleteAfterDownload_;
    QComboBox* mode_;
    QLineEdit* recipient_;
    QLineEdit* alternateRecipient_;
};
