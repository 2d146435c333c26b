// ActivityRoadMenu: the context menu of an activity list. "Trace message" shows the road of the
// message a row belongs to (MessageTrace, as `velquorin-config trace` prints it) in a window of
// its own: the queue pair the engine gave the row (ActivityRow::pair), which the window keeps
// with the row's item under kPairRole; "Send failed mail again" asks, then moves every pair of
// FAILED back to RCV (FailedRequeue), which the window may do itself only between passes: while a
// download or an upload runs it says so and moves nothing.
//
// Owned by its list; user-interface thread only. The clock must outlive it.
#pragma once

#include <QObject>
#include <functional>

#include "engine/files/WorkFolder.h"
#include "platform/Clock.h"

class QTreeWidget;
class QPoint;

class ActivityRoadMenu : public QObject {
    Q_OBJECT
public:
    using IdleCheck = std::function<bool()>;

    static constexpr const char* kTraceEntry = "Trace message";
    static constexpr const char* kRequeueEntry = "Send failed mail again";
    // What the window keeps with each row's item, in column 0: the queue pair the row is a step
    // of (empty for none), and the row's number in its list (ActivityRow::number).
    static constexpr int kPairRole = Qt::UserRole;
    static constexpr int kRowNumberRole = Qt::UserRole + 1;

    ActivityRoadMenu(QTreeWidget* list, WorkFolder folder, const Clock& clock, IdleCheck idle);

    // What the entries do, for the row at `row` of the list.
    void traceRow(int row);
    void sendFailedAgain();

private:
    void showMenu(const QPoint& at);

    QTreeWidget* list_;
    const WorkFolder folder_;
    const Clock& clock_;
    IdleCheck idle_;
};
