/*
 * Base page for the configuration dialog's lists: a single-selection list view with Add, Edit and
 * Delete beside it. Subclasses supply the starting cells of a new row and the editor. current_ is
 * the row last selected, or -1 for none. It changes on selection changes and double clicks, shifts
 * on insert and resets on delete, and edit, remove and moveCurrent act on it. Each row is a
 * QStringList with one text per column, hidden columns included.
 */
#include "ui/config/CListPage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/common/CMessageBox.h"

CListPage::CListPage(const QString& groupTitle, int listId, const QList<Column>& columns,
                     Buttons buttons, const QString& deleteQuestion, QWidget* parent)
    : QWidget(parent), deleteQuestion_(deleteQuestion) {
    auto* group = new QGroupBox(groupTitle, this);
    list_ = new QTreeWidget(group);
    list_->setObjectName(QString::number(listId));
    list_->setColumnCount(static_cast<int>(columns.size()));
    QStringList headers;
    for (const Column& column : columns) headers << column.header;
    list_->setHeaderLabels(headers);
    for (int i = 0; i < columns.size(); ++i) {
        list_->setColumnWidth(i, columns[i].width);
        // A width of 0 hides the column, but its texts are still read and written by cells and
        // setCells, so hidden columns carry data through rows().
        if (columns[i].width == 0) list_->setColumnHidden(i, true);
    }
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionsClickable(false);
    list_->setSortingEnabled(false);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No in-place editing: every change goes through runEditor.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    buttonColumn_ = new QWidget(this);
    auto* buttonLayout = new QVBoxLayout(buttonColumn_);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    add_ = addButton("&Add", buttons.add);
    edit_ = addButton("&Edit", buttons.edit);
    remove_ = addButton("&Delete", buttons.remove);

    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(list_, 1);
    groupLayout->addWidget(buttonColumn_, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);

    connect(add_, &QPushButton::clicked, this, &CListPage::add);
    connect(edit_, &QPushButton::clicked, this, &CListPage::edit);
    connect(remove_, &QPushButton::clicked, this, &CListPage::remove);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CListPage::onSelectionChanged);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // A double click on an item that is not selected does nothing.
        if (!item->isSelected()) return;
        current_ = list_->indexOfTopLevelItem(item);
        edit();
    });
}

QPushButton* CListPage::addButton(const QString& text, int id) {
    auto* button = new QPushButton(text, buttonColumn_);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    // buttonColumn_ must already exist with its QVBoxLayout; the constructor creates it before the
    // three calls.
    buttonColumn_->layout()->addWidget(button);
    return button;
}

QList<QAbstractButton*> CListPage::enterButtons() const {
    return {add_, edit_, remove_};
}

void CListPage::onSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    // An empty selection, as after clearSelection in remove(), leaves current_ untouched; remove()
    // resets it itself.
    if (!selected.isEmpty()) current_ = list_->indexOfTopLevelItem(selected.first());
}

QStringList CListPage::cells(int row) const {
    QStringList texts;
    QTreeWidgetItem* item = list_->topLevelItem(row);
    for (int column = 0; column < list_->columnCount(); ++column) texts << item->text(column);
    return texts;
}

void CListPage::setCells(int row, const QStringList& texts) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    // Missing texts leave the later columns as they were; extra texts are ignored.
    for (int column = 0; column < list_->columnCount() && column < texts.size(); ++column)
        item->setText(column, texts[column]);
}

std::vector<QStringList> CListPage::rows() const {
    std::vector<QStringList> all;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) all.push_back(cells(row));
    return all;
}

void CListPage::appendRow(const QStringList& texts) {
    list_->addTopLevelItem(new QTreeWidgetItem(texts));
}

void CListPage::add() {
    // The limit is checked before the editor opens, so a full list never asks for a new row.
    if (list_->topLevelItemCount() >= kMaxRows) {
        CMessageBox::notice(this, "Velquorin",
                            "The list is full: it holds 128 entries. Delete an entry first.");
        return;
    }
    QStringList texts = newRowCells();
    if (!runEditor(texts, true)) return;
    // New rows go to the top, index 0, which shifts every existing row down by one. A current_ of
    // 2 becomes 3.
    list_->insertTopLevelItem(0, new QTreeWidgetItem(texts));
    // The current row moved down with its row, so Edit and Delete still act on what is selected.
    if (current_ >= 0) ++current_;
}

void CListPage::edit() {
    if (current_ < 0 || current_ >= list_->topLevelItemCount()) return;
    QStringList texts = cells(current_);
    // A cancelled editor leaves the row unchanged.
    if (runEditor(texts, false)) setCells(current_, texts);
}

void CListPage::remove() {
    if (current_ < 0 || current_ >= list_->topLevelItemCount()) return;
    if (!CMessageBox::ask(this, "Velquorin", deleteQuestion_)) return;
    // takeTopLevelItem detaches the item from the view; the delete frees it.
    delete list_->takeTopLevelItem(current_);
    // No row is current after a delete: a second Delete must not take a row nobody selected.
    current_ = -1;
    list_->clearSelection();
}

void CListPage::moveCurrent(int offset) {
    const int target = current_ + offset;
    // Out-of-range moves are ignored: current_ 0 with offset -1 gives target -1 and nothing
    // happens.
    if (current_ < 0 || target < 0 || target >= list_->topLevelItemCount()) return;
    // Only the texts are swapped and the items stay in place. Selecting the target afterwards lets
    // onSelectionChanged move current_ onto it.
    const QStringList here = cells(current_);
    setCells(current_, cells(target));
    setCells(target, here);
    QTreeWidgetItem* item = list_->topLevelItem(target);
    list_->setCurrentItem(item);
    item->setSelected(true);
    list_->scrollToItem(item);
    list_->setFocus();
}
