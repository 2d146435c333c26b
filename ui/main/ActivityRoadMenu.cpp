/*
 * Adds a right-click menu to an activity tree with two entries: one traces the queued message a
 * row belongs to, the other moves every failed message back to RCV. The menu is built anew for
 * each click and deletes itself on close. The trace opens a non-modal window that also deletes
 * itself. The requeue asks first, checks the idle callback, and moves each pair through
 * FailedRequeue with one RoadJournal. It then makes the moves durable once if any pair moved, and
 * reports every pair's outcome.
 */
#include "ui/main/ActivityRoadMenu.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "engine/log/RoadJournal.h"
#include "engine/spool/FailedRequeue.h"
#include "engine/trace/MessageTrace.h"
#include "ui/common/CMessageBox.h"

namespace {
constexpr const char* kCaption = "VelquorinMail";
}  // namespace

ActivityRoadMenu::ActivityRoadMenu(QTreeWidget* list, WorkFolder folder, const Clock& clock,
                                   IdleCheck idle)
    : QObject(list),
      list_(list),
      folder_(std::move(folder)),
      clock_(clock),
      idle_(std::move(idle)) {
    // Without CustomContextMenu the tree never emits customContextMenuRequested, so the menu would
    // never show.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, &ActivityRoadMenu::showMenu);
}

void ActivityRoadMenu::showMenu(const QPoint& at) {
    const QModelIndex index = list_->indexAt(at);
    // A click below the last row gives an invalid index. The -1 then disables Trace but keeps the
    // requeue entry, which needs no row.
    const int row = index.isValid() ? index.row() : -1;
    auto* menu = new QMenu(list_);
    menu->setObjectName("ActivityRoadMenu");
    // A fresh menu is made for each click; WA_DeleteOnClose frees it once it closes, so menus do
    // not pile up under the list.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* trace = menu->addAction(kTraceEntry, this, [this, row] { traceRow(row); });
    trace->setEnabled(row >= 0);
    menu->addAction(kRequeueEntry, this, &ActivityRoadMenu::sendFailedAgain);
    // The click point is in viewport coordinates, so it is mapped to global from the viewport, not
    // from the tree.
    menu->popup(list_->viewport()->mapToGlobal(at));
}

void ActivityRoadMenu::traceRow(int row) {
    const QTreeWidgetItem* item = row >= 0 ? list_->topLevelItem(row) : nullptr;
    const std::string pair =
        item == nullptr ? std::string() : item->data(0, kPairRole).toString().toStdString();
    // Both a missing item and an item whose kPairRole is empty end here.
    if (pair.empty()) {
        CMessageBox::notice(list_->window(), kCaption,
                            "This row belongs to no queued message. Choose a row of a message "
                            "from its \"Message From\" row to its \"Saved\" row, or a row of "
                            "its delivery.");
        return;
    }
    TraceQuery query;
    query.id = pair;
    const std::string text = MessageTrace::text(MessageTrace::find(folder_, query), query);

    // Parented to the window and shown non-modally, so several traces can be open at once and each
    // one frees itself on close.
    auto* dialog = new QDialog(list_->window());
    dialog->setObjectName("TraceDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString("Trace of queue pair ") + QString::fromStdString(pair));
    auto* layout = new QVBoxLayout(dialog);
    auto* view = new QPlainTextEdit(QString::fromStdString(text), dialog);
    view->setObjectName("TraceText");
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    dialog->resize(760, 480);
    dialog->show();
}

void ActivityRoadMenu::sendFailedAgain() {
    QWidget* window = list_->window();
    const std::vector<std::string> pairs = FailedRequeue::failedPairs(folder_);
    if (pairs.empty()) {
        CMessageBox::notice(window, kCaption, "There is no failed mail to send again.");
        return;
    }
    const QString question =
        QString(
            "Send the %1 message(s) in FAILED again?\nDo this once the cause is fixed (for "
            "example, a refused recipient added to the office server).")
            .arg(pairs.size());
    if (!CMessageBox::ask(window, kCaption, question)) return;
    // The idle check runs after the question, so the state it tests is the one at the moment of
    // moving. An unset callback counts as idle.
    if (idle_ && !idle_()) {
        CMessageBox::notice(window, kCaption,
                            "Mail is being downloaded or delivered now. Nothing was moved; try "
                            "again in a moment.");
        return;
    }
    RoadJournal road(folder_, clock_);
    QString report;
    int moved = 0;
    for (const std::string& pair : pairs) {
        // Each pair is moved on its own; a failure is added to the report and the loop goes on
        // with the rest.
        const FailedRequeue::Moved result = FailedRequeue::requeue(folder_, pair, &road);
        if (result.status.ok()) {
            ++moved;
            report +=
                QString::fromStdString("FAILED/" + result.from + " -> RCV/" + result.to) + "\n";
        } else {
            report +=
                QString::fromStdString(pair + " not moved: " + result.status.toString()) + "\n";
        }
    }
    if (moved > 0) {
        // Made durable once after all the moves rather than once per pair, and only if at least
        // one pair moved.
        if (const Status synced = FailedRequeue::makeDurable(folder_); !synced.ok()) {
            report += QString::fromStdString("The moves may not survive a power failure: " +
                                             synced.toString()) +
                      "\n";
        }
    }
    CMessageBox::notice(window, kCaption,
                        QString("%1 message(s) moved back to RCV; they are delivered at the next "
                                "upload pass.\n")
                                .arg(moved) +
                            report);
}
