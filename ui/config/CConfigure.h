// CConfigure: the configuration dialog, the only editor and the only writer of VLQRIN.CFG.
// It edits and writes the sign-in settings beside it (signin.json) with it.
//
// Three pages (connection, mailboxes, distribution list) show the loaded record (or the defaults
// when there is no file) as a working copy; Save & Exit rebuilds the whole record from what the
// pages show and writes it, Exit discards the changes. Escape and the close box do nothing: only
// Save & Exit and Exit close the dialog. User-interface thread only.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/ConfigDialogRows.h"
#include "engine/config/ConfigRecord.h"
#include "engine/files/WorkFolder.h"
#include "engine/health/AlertSettings.h"

class QPushButton;
class QTabWidget;
class CTabAlerts;
class CTabConnection;
class CTabDistributionList;
class CTabPop3Mailboxes;

class CConfigure : public QDialog {
    Q_OBJECT
public:
    CConfigure(WorkFolder folder, const std::vector<std::string>& dialupEntries,
               QWidget* parent = nullptr);
    ~CConfigure() override;

    // What the pages show now, as the rows a save would store.
    ConfigDialogRows rows() const;

    CTabConnection* connectionPage() const { return connection_; }
    CTabPop3Mailboxes* mailboxPage() const { return mailboxes_; }
    CTabDistributionList* distributionPage() const { return distribution_; }
    CTabAlerts* alertsPage() const { return alerts_; }

public slots:
    void saveAndExit();
    void exitWithoutSaving();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // Escape: nothing

private:
    void showRows(const ConfigDialogRows& rows);

    WorkFolder folder_;
    std::unique_ptr<ConfigRecord> loaded_;
    std::unique_ptr<ConfigRecord> saved_;
    QTabWidget* tabs_;
    CTabConnection* connection_;
    CTabPop3Mailboxes* mailboxes_;
    CTabDistributionList* distribution_;
    CTabAlerts* alerts_;
    AlertSettings loadedAlerts_;
    bool alertsStored_ = false;  // the folder has an alert settings file
    QPushButton* save_;
    QPushButton* exit_;
};
