/*
 * Builds the configuration dialog. The constructor makes three fixed pages and one form page per
 * further group of gateway settings, loads the settings from the work folder and hands them to the
 * pages through showRows. rows() reads the pages back in the same ConfigDialogRows shape.
 * saveAndExit checks the connection page and then every form page, asks for confirmation, and
 * saves everything with one call. Escape, the close box and reject() are all neutralised, so only
 * Save & Exit and Exit end the dialog.
 */
#include "ui/config/CConfigure.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/common/CMessageBox.h"
#include "ui/common/DialogKeys.h"
#include "ui/config/CGatewaySettingsForm.h"
#include "ui/config/CTabConnection.h"
#include "ui/config/CTabDistributionList.h"
#include "ui/config/CTabPop3Mailboxes.h"
#include "ui/config/ConfigureControlIds.h"
#include "ui/config/FieldCells.h"

namespace {

constexpr const char* kSaveCaption = "Save Message";

}  // namespace

CConfigure::CConfigure(WorkFolder folder, const std::vector<std::string>& dialupEntries,
                       QWidget* parent)
    : QDialog(parent), folder_(std::move(folder)) {
    setWindowTitle("VelquorinMail - Configuration");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QString::number(ConfigureIds::kTabs));
    connection_ = new CTabConnection(dialupEntries, tabs_);
    mailboxes_ = new CTabPop3Mailboxes(tabs_);
    distribution_ = new CTabDistributionList(tabs_);
    tabs_->addTab(connection_, "Connection");
    tabs_->addTab(mailboxes_, "Pop3 Mailboxes");
    tabs_->addTab(distribution_, "Distribution List");
    for (const auto& row : kGatewaySettings) {
        // kGatewaySettings has one row per setting, so a group appears many times. The first row
        // of a group makes its page, and later rows of that group find the page through
        // settingsPage and are skipped. The connection group never gets a tab here.
        if (row.info.group == kConnectionGroup || settingsPage(row.info.group)) continue;
        auto* page = new CGatewaySettingsForm(row.info.group, tabs_);
        // settingsPages_ holds the form itself while the tab holds its frame, which is why
        // saveAndExit switches tabs through parentWidget().
        settingsPages_.push_back(page);
        // A page of its own has a margin, as the others do.
        auto* frame = new QWidget(tabs_);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->addWidget(page);
        frameLayout->addStretch(1);
        tabs_->addTab(frame, page->title());
    }
    tabs_->setCurrentIndex(0);
    // Indexes 1 and 2 are the mailbox and distribution pages because of the addTab order above;
    // reordering the tabs must update these numbers.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) mailboxes_->list()->setFocus();
        if (index == 2) distribution_->list()->setFocus();
    });

    save_ = new QPushButton("&Save && Exit", this);
    save_->setObjectName(QString::number(ConfigureIds::kSave));
    exit_ = new QPushButton("E&xit", this);
    exit_->setObjectName(QString::number(ConfigureIds::kExit));
    connect(save_, &QPushButton::clicked, this, &CConfigure::saveAndExit);
    connect(exit_, &QPushButton::clicked, this, &CConfigure::exitWithoutSaving);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(exit_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
    // This must run after every page exists: findChildren searches recursively, so it also reaches
    // the pages' push buttons, and any button made later would keep "auto default".
    DialogKeys::plainButtons(this);
    resize(700, 460);

    Settings settings;
    const SettingsLoad loaded = settings.load(folder_);
    // A configuration that cannot be read is edited from the defaults, as when there is none.
    if (!loaded.record.ok()) settings.record() = ConfigRecord::defaults();
    // A failed record falls back to defaults silently. Each failed side file gets its own notice,
    // so at most two notices appear.
    for (const Status& side : {loaded.gateway, loaded.mailboxes}) {
        if (side.ok()) continue;
        CMessageBox::notice(this, "Velquorin",
                            "The settings beside the configuration cannot be read: " +
                                QString::fromStdString(side.toString()) +
                                "\n\nThe defaults are shown instead (every mailbox signing in with "
                                "its password, no "
                                "CA file, the default alerts); Save & Exit replaces the file.");
    }
    showRows(ConfigDialogRows::fromSettings(settings));
}

CConfigure::~CConfigure() = default;

CGatewaySettingsForm* CConfigure::settingsPage(std::string_view group) const {
    for (CGatewaySettingsForm* page : settingsPages_) {
        if (page->group() == group) return page;
    }
    return nullptr;
}

void CConfigure::showRows(const ConfigDialogRows& rows) {
    connection_->load(rows);
    for (CGatewaySettingsForm* page : settingsPages_) page->load(rows.gateway);
    for (std::size_t i = 0; i < rows.distribution.size() && i < ConfigRecord::kSlots; ++i)
        distribution_->appendRow(toCells(rows.distribution[i]));
    for (std::size_t i = 0; i < rows.mailboxes.size() && i < ConfigRecord::kSlots; ++i) {
        const MailboxSettings settings =
            i < rows.mailboxSettings.size() ? rows.mailboxSettings[i] : MailboxSettings{};
        mailboxes_->appendRow(CTabPop3Mailboxes::cellsOf(rows.mailboxes[i], settings));
    }
}

ConfigDialogRows CConfigure::rows() const {
    ConfigDialogRows rows;
    connection_->store(rows);
    for (const QStringList& cells : distribution_->rows())
        rows.distribution.push_back(fromCells<DistributionField>(cells));
    for (CGatewaySettingsForm* page : settingsPages_) page->store(rows.gateway);
    // Each mailbox row yields one entry in both vectors, so rows.mailboxes and
    // rows.mailboxSettings always have the same length here.
    for (const QStringList& cells : mailboxes_->rows()) {
        rows.mailboxes.push_back(CTabPop3Mailboxes::mailboxOf(cells));
        rows.mailboxSettings.push_back(CTabPop3Mailboxes::settingsOf(cells));
    }
    return rows;
}

void CConfigure::saveAndExit() {
    // Only the first fault is reported: the connection page is checked first, then the form pages
    // in tab order. The dialog switches to the faulty page and keeps everything unsaved.
    if (const std::optional<QString> problem = connection_->problem()) {
        tabs_->setCurrentWidget(connection_);
        CMessageBox::notice(this, kSaveCaption, *problem);
        return;
    }
    for (CGatewaySettingsForm* page : settingsPages_) {
        if (const std::optional<QString> problem = page->firstFault()) {
            tabs_->setCurrentWidget(page->parentWidget());
            CMessageBox::notice(this, kSaveCaption, *problem);
            return;
        }
    }
    if (!CMessageBox::ask(this, kSaveCaption, "Save Configuration?")) return;
    // If writing fails, the notice shows the save's text and the dialog stays open with every edit
    // intact.
    if (const SettingsSave saved = rows().toSettings().save(folder_); !saved.ok()) {
        CMessageBox::notice(this, kSaveCaption, "Unable to Save Configuration?",
                            QString::fromStdString(saved.text()));
        return;
    }
    done(QDialog::Accepted);
}

void CConfigure::exitWithoutSaving() {
    if (!CMessageBox::ask(this, kSaveCaption, "Your changes will be lost. Exit anyway?")) return;
    done(QDialog::Rejected);
}

void CConfigure::keyPressEvent(QKeyEvent* event) {
    QList<QAbstractButton*> activating{save_, exit_};
    // Form pages sit inside plain frame widgets, so the cast only succeeds on the mailbox and
    // distribution list pages; elsewhere only Save and Exit respond to Enter.
    if (auto* page = qobject_cast<CListPage*>(tabs_->currentWidget()))
        activating += page->enterButtons();
    if (DialogKeys::handleEnter(this, event, activating)) return;
    // Escape is swallowed here as well, so QDialog::keyPressEvent never turns it into reject().
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

void CConfigure::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void CConfigure::reject() {}
