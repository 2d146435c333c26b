// CTabPop3Mailboxes: the "Pop3 Mailboxes" page of the configuration dialog: the list of POP3
// mailboxes in download order, with Add, Edit, Delete, Up and Down.
//
// The columns are the mailbox fields (MailboxField.h) in table order, the password's hidden, then
// the mailbox's settings beside VLQRIN.CFG (MailboxSettings.h), all hidden but the sign-in
// method's; a row's settings travel with it. User-interface thread only.
#pragma once

#include "engine/config/ConfigDialogRows.h"
#include "ui/config/CListPage.h"

class CTabMailboxEdit;

class CTabPop3Mailboxes : public CListPage {
    Q_OBJECT
public:
    explicit CTabPop3Mailboxes(QWidget* parent = nullptr);

    // A row's cells from its two parts, and the parts from the cells.
    static QStringList cellsOf(const ConfigDialogRows::MailboxRow& mailbox,
                               const MailboxSettings& settings);
    static ConfigDialogRows::MailboxRow mailboxOf(const QStringList& cells);
    static MailboxSettings settingsOf(const QStringList& cells);

public slots:
    void up() { moveCurrent(-1); }
    void down() { moveCurrent(1); }

signals:
    // The mailbox editor is about to open (Add or Edit): where a host that can run a sign-in
    // connects the editor's signInRequested and makes "Sign in..." available.
    void editorOpened(CTabMailboxEdit* editor);

protected:
    QStringList newRowCells() const override;
    bool runEditor(QStringList& cells, bool adding) override;
};
