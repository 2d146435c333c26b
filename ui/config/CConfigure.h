// CConfigure: the configuration dialog, the only editor of VLQRIN.CFG and of the settings beside it
// (see Settings).
//
// Three pages (connection, mailboxes, distribution list) show the loaded record (or the defaults
// when there is no file) as a working copy, and one page per group of the gateway's settings of its
// own (the alerts); Save & Exit rebuilds all settings from what the pages show and writes them with
// one call, Exit discards the changes. Escape and the close box do nothing: only Save & Exit and
// Exit close the dialog. User-interface thread only.
#pragma once

#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

#include "engine/config/AlertSettings.h"
#include "engine/config/ConfigDialogRows.h"
#include "engine/config/ConfigRecord.h"
#include "engine/files/WorkFolder.h"

class QPushButton;
class QTabWidget;
class CGatewaySettingsForm;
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
    // The page of a group of the gateway's settings ("alerts"); null for a group without one.
    CGatewaySettingsForm* settingsPage(std::string_view group) const;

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
    QTabWidget* tabs_;
    CTabConnection* connection_;
    CTabPop3Mailboxes* mailboxes_;
    CTabDistributionList* distribution_;
    std::vector<CGatewaySettingsForm*> settingsPages_;
    QPushButton* save_;
    QPushButton* exit_;
};
