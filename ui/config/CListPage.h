// CListPage: a page of the configuration dialog that edits one list of rows in a list view: the
// mailbox list and the distribution list share it.
//
// The list view's text cells are the working copy of the list; Add opens the page's editor and
// puts the new row at the top, Edit and Delete act on the current row (the row last selected),
// and nothing reaches the file until the dialog saves. A list holds at most 128 rows, the slots of
// the configuration record. User-interface thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QAbstractButton;
class QPushButton;
class QTreeWidget;

class CListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 128;

    struct Column {
        QString header;
        int width;  // 0: hidden
    };
    struct Buttons {
        int add, edit, remove;
    };

    // All rows, row 0 first.
    std::vector<QStringList> rows() const;
    void appendRow(const QStringList& cells);
    int currentRow() const { return current_; }
    QTreeWidget* list() const { return list_; }
    // The buttons Enter may activate while this page shows: Add, Edit and Delete.
    QList<QAbstractButton*> enterButtons() const;

public slots:
    void add();
    void edit();
    void remove();

protected:
    CListPage(const QString& groupTitle, int listId, const QList<Column>& columns, Buttons buttons,
              const QString& deleteQuestion, QWidget* parent);

    // The cells a new row starts from.
    virtual QStringList newRowCells() const = 0;
    // Opens the page's editor on `cells`; true (with `cells` changed) when it was confirmed.
    virtual bool runEditor(QStringList& cells, bool adding) = 0;

    // Swaps the current row with the one `offset` rows away and selects that one, when it exists.
    void moveCurrent(int offset);
    QPushButton* addButton(const QString& text, int id);
    // The column of buttons beside the list; subclasses may add more below the first three.
    QWidget* buttonColumn() const { return buttonColumn_; }

private:
    QStringList cells(int row) const;
    void setCells(int row, const QStringList& cells);
    void onSelectionChanged();

    QTreeWidget* list_ = nullptr;
    QWidget* buttonColumn_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* remove_ = nullptr;
    QString deleteQuestion_;
    int current_ = -1;
};
