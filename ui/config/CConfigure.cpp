#include "ui/config/CConfigure.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/config/ConfigFile.h"
#include "engine/config/SignInFile.h"
#include "engine/config/TrustFile.h"
#include "ui/common/CMessageBox.h"
#include "ui/common/DialogKeys.h"
#include "ui/config/CTabAlerts.h"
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
    : QDialog(parent),
      folder_(std::move(folder)),
      loaded_(std::make_unique<ConfigRecord>()),
      saved_(std::make_unique<ConfigRecord>()) {
    setWindowTitle("VelquorinMail - Configuration");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QString::number(ConfigureIds::kTabs));
    connection_ = new CTabConnection(dialupEntries, tabs_);
    mailboxes_ = new CTabPop3Mailboxes(tabs_);
    distribution_ = new CTabDistributionList(tabs_);
    alerts_ = new CTabAlerts(tabs_);
    tabs_->addTab(connection_, "Connection");
    tabs_->addTab(mailboxes_, "Pop3 Mailboxes");
    tabs_->addTab(distribution_, "Distribution List");
    tabs_->addTab(alerts_, "Alerts");
    tabs_->setCurrentIndex(0);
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
    DialogKeys::plainButtons(this);
    resize(700, 460);

    loadConfigForEdit(folder_, *loaded_);
    SignInList signIns;
    if (Status read = loadSignIns(folder_, signIns); !read.ok()) {
        CMessageBox::notice(
            this, "Velquorin",
            "The sign-in settings cannot be read: " + QString::fromStdString(read.toString()) +
                "\n\nEvery mailbox is shown signing in with its password; Save & "
                "Exit replaces the file.");
    }
    TrustSettings trust;
    if (Status read = loadTrust(folder_, trust); !read.ok()) {
        CMessageBox::notice(
            this, "Velquorin",
            "The TLS settings cannot be read: " + QString::fromStdString(read.toString()) +
                "\n\nNo CA file is shown; Save & Exit replaces the file.");
    }
    showRows(ConfigDialogRows::fromRecord(*loaded_, signIns, trust));
    alertsStored_ = AlertSettingsFile::exists(folder_);
    if (Status read = AlertSettingsFile::load(folder_, loadedAlerts_); !read.ok()) {
        CMessageBox::notice(
            this, "Velquorin",
            "The alert settings cannot be read: " + QString::fromStdString(read.toString()) +
                "\n\nThe defaults are shown; Save & Exit replaces the file.");
    }
    alerts_->load(loadedAlerts_);
}

CConfigure::~CConfigure() = default;

void CConfigure::showRows(const ConfigDialogRows& rows) {
    connection_->load(rows);
    for (std::size_t i = 0; i < rows.distribution.size() && i < ConfigRecord::kSlots; ++i)
        distribution_->appendRow(toCells(rows.distribution[i]));
    for (std::size_t i = 0; i < rows.mailboxes.size() && i < ConfigRecord::kSlots; ++i) {
        const ConfigDialogRows::SignInRow signIn =
            i < rows.signIns.size() ? rows.signIns[i] : ConfigDialogRows::SignInRow::newRow();
        const ConfigDialogRows::TrustRow trust =
            i < rows.trust.size() ? rows.trust[i] : ConfigDialogRows::TrustRow::newRow();
        mailboxes_->appendRow(CTabPop3Mailboxes::cellsOf(rows.mailboxes[i], signIn, trust));
    }
}

ConfigDialogRows CConfigure::rows() const {
    ConfigDialogRows rows;
    connection_->store(rows);
    for (const QStringList& cells : distribution_->rows())
        rows.distribution.push_back(fromCells<DistributionField>(cells));
    for (const QStringList& cells : mailboxes_->rows()) {
        rows.mailboxes.push_back(CTabPop3Mailboxes::mailboxOf(cells));
        rows.signIns.push_back(CTabPop3Mailboxes::signInOf(cells));
        rows.trust.push_back(CTabPop3Mailboxes::trustOf(cells));
    }
    return rows;
}

void CConfigure::saveAndExit() {
    if (const std::optional<QString> problem = connection_->problem()) {
        tabs_->setCurrentWidget(connection_);
        CMessageBox::notice(this, kSaveCaption, *problem);
        return;
    }
    if (const QString problem = alerts_->problem(); !problem.isEmpty()) {
        tabs_->setCurrentWidget(alerts_);
        CMessageBox::notice(this, kSaveCaption, problem);
        return;
    }
    if (!CMessageBox::ask(this, kSaveCaption, "Save Configuration?")) return;
    const ConfigDialogRows shown = rows();
    *saved_ = shown.toRecord();
    // First, so that the configuration never names OAuth2 mailboxes without their settings.
    if (Status saved = saveSignIns(folder_, shown.toSignIns(*saved_)); !saved.ok()) {
        CMessageBox::notice(
            this, kSaveCaption,
            "Unable to save the sign-in settings: " + QString::fromStdString(saved.toString()));
        return;
    }
    if (Status saved = saveTrust(folder_, shown.toTrust(*saved_)); !saved.ok()) {
        CMessageBox::notice(
            this, kSaveCaption,
            "Unable to save the TLS settings: " + QString::fromStdString(saved.toString()));
        return;
    }
    // A folder that never had alert settings gets a file only when they are changed.
    const AlertSettings alerts = alerts_->settings();
    if (alertsStored_ || alerts != loadedAlerts_) {
        if (Status saved = AlertSettingsFile::save(folder_, alerts); !saved.ok()) {
            CMessageBox::notice(
                this, kSaveCaption,
                "Unable to save the alert settings: " + QString::fromStdString(saved.toString()));
            return;
        }
    }
    if (!saveConfig(folder_, *saved_)) {
        CMessageBox::notice(this, kSaveCaption, "Unable to Save Configuration?");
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
    if (auto* page = qobject_cast<CListPage*>(tabs_->currentWidget()))
        activating += page->enterButtons();
    if (DialogKeys::handleEnter(this, event, activating)) return;
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

void CConfigure::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void CConfigure::reject() {}
