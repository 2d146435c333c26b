// ActivityRoadMenu: the context menu of an activity list. "Trace message" shows the road of the
// message a row belongs to (MessageTrace, as `velquorin-config trace` prints it) in a window of
// its own; "Send failed mail again" asks, then moves every pair of FAILED back to RCV
// (FailedRequeue), which the window may do itself only between passes: while a download or an
// upload runs it says so and moves nothing.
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
    // The column of a row's text.
    static constexpr int kDescriptionColumn = 4;

    // `pop3Side`: the list of the POP3 side, whose rows of a message come before its "Saved" row.
    ActivityRoadMenu(QTreeWidget* list, bool pop3Side, WorkFolder folder, const Clock& clock,
                     IdleCheck idle);

    // What the entries do, for the row at `row` of the list.
    void traceRow(int row);
    void sendFailedAgain();

private:
    void showMenu(const QPoint& at);

    QTreeWidget* list_;
    const bool pop3Side_;
    const WorkFolder folder_;
    const Clock& clock_;
    IdleCheck idle_;
};
