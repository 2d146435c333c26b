/*
 * Builds the connection page from three radio buttons in a button group whose ids are the page's
 * control ids, a sorted combo of dial-up entries with user and password boxes, two hh:mm:ss
 * pickers, the SMTP server box and a CGatewaySettingsForm for the connection group. load fills
 * these from ConfigDialogRows and store writes them back, with the dial-up boxes enabled according
 * to the checked option. Each picker has an edited flag, so an untouched interval is stored as the
 * ConfigTime that was loaded rather than re-read from the picker. problem() defers to the settings
 * form.
 */
#include "ui/config/CTabConnection.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/config/CGatewaySettingsForm.h"
#include "ui/config/ConfigureControlIds.h"

namespace {

// The SMTP server box takes fewer characters than the record keeps.
constexpr int kSmtpServerBoxLimit = 24;
// Compile-time guard that the box never accepts more characters than the record can hold.
static_assert(kSmtpServerBoxLimit <= decltype(ConfigRecord::smtpServer)::kMaxChars);

QTimeEdit* makePicker(QWidget* parent, int id) {
    auto* picker = new QTimeEdit(parent);
    picker->setObjectName(QString::number(id));
    picker->setDisplayFormat("HH:mm:ss");
    return picker;
}

// A QTime cannot take a negative hour, so such an interval is shown as 00:00:00. The loaded value
// is still what store writes unless the user changes this picker.
void showInterval(QTimeEdit* picker, const ConfigTime& interval) {
    const int hours = interval.hours();
    picker->setTime(hours < 0 ? QTime(0, 0, 0)
                              : QTime(hours, interval.minutes(), interval.seconds()));
}

// Used by store only for a picker whose edited flag is set.
ConfigTime intervalOf(const QTimeEdit* picker) {
    const QTime time = picker->time();
    return ConfigTime::fromHms(time.hour(), time.minute(), time.second());
}

QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

CTabConnection::CTabConnection(const std::vector<std::string>& entries, QWidget* parent)
    : QWidget(parent) {
    auto* connection = new QGroupBox("&Connection", this);
    options_ = new QButtonGroup(this);
    // The button ids equal these control ids, so checkedId() doubles as the connection option.
    // load and store convert by adding or subtracting kDialup, which requires the three ids to be
    // consecutive in ConnectionType order.
    const struct {
        int id;
        const char* text;
    } optionTexts[] = {
        {ConnectionPageIds::kDialup, "Connect to Internet Using Dialup &Networking "},
        {ConnectionPageIds::kManualDialer, "&Manually or Third Party Dialer"},
        {ConnectionPageIds::kLan, "Through &LAN/ Intranet"}};
    auto* connectionLayout = new QGridLayout(connection);
    int row = 0;
    for (const auto& option : optionTexts) {
        auto* button = new QRadioButton(option.text, connection);
        button->setObjectName(QString::number(option.id));
        options_->addButton(button, option.id);
        connectionLayout->addWidget(button, row++, 0, 1, 2);
    }

    entry_ = new QComboBox(connection);
    entry_->setObjectName(QString::number(ConnectionPageIds::kDialupEntry));
    QStringList names;
    for (const std::string& name : entries) names << QString::fromStdString(name);
    // Case-insensitive sort, so "abc" lists before "Backup" whatever order the caller passed in
    // `entries`.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    entry_->addItems(names);
    user_ = new QLineEdit(connection);
    user_->setObjectName(QString::number(ConnectionPageIds::kDialupUser));
    user_->setMaxLength(decltype(ConfigRecord::dialupUser)::kMaxChars);
    password_ = new QLineEdit(connection);
    password_->setObjectName(QString::number(ConnectionPageIds::kDialupPassword));
    password_->setMaxLength(decltype(ConfigRecord::dialupPassword)::kMaxChars);
    password_->setEchoMode(QLineEdit::Password);
    connectionLayout->addWidget(entry_, row++, 0, 1, 2);
    connectionLayout->addWidget(buddyLabel("&User:", user_, connection), row, 0);
    connectionLayout->addWidget(user_, row++, 1);
    connectionLayout->addWidget(buddyLabel("&Password:", password_, connection), row, 0);
    connectionLayout->addWidget(password_, row++, 1);

    auto* schedule = new QGroupBox("Sc&hedule", this);
    checkInterval_ = makePicker(schedule, ConnectionPageIds::kCheckInterval);
    retryInterval_ = makePicker(schedule, ConnectionPageIds::kRetryInterval);
    auto* scheduleLayout = new QGridLayout(schedule);
    scheduleLayout->addWidget(
        buddyLabel("C&heck Mailboxes at interval of :", checkInterval_, schedule), 0, 0);
    scheduleLayout->addWidget(checkInterval_, 0, 1);
    scheduleLayout->addWidget(new QLabel("(hh:mm:ss)", schedule), 0, 2);
    scheduleLayout->addWidget(
        buddyLabel("In case of Unsuccessfull attempt, retry &after:", retryInterval_, schedule), 1,
        0);
    scheduleLayout->addWidget(retryInterval_, 1, 1);
    scheduleLayout->addWidget(new QLabel("(hh:mm:ss)", schedule), 1, 2);

    smtpServer_ = new QLineEdit(this);
    smtpServer_->setObjectName(QString::number(ConnectionPageIds::kSmtpServer));
    smtpServer_->setMaxLength(kSmtpServerBoxLimit);
    auto* smtpLayout = new QGridLayout;
    smtpLayout->addWidget(buddyLabel("Local S&MTP Server:", smtpServer_, this), 0, 0);
    smtpLayout->addWidget(smtpServer_, 0, 1);
    auto* note = new QLabel(
        "The SMTP port is 25. To use another port, add a colon and the port number to the "
        "server name, for example smtpserver:5000",
        this);
    note->setWordWrap(true);
    smtpLayout->addWidget(note, 1, 0, 1, 2);
    settings_ = new CGatewaySettingsForm(kConnectionGroup, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(connection);
    layout->addWidget(schedule);
    layout->addLayout(smtpLayout);
    layout->addWidget(settings_);
    layout->addStretch(1);

    // idClicked fires only on clicks, not on setChecked, so load calls updateDialupBoxes itself
    // after checking a button.
    connect(options_, &QButtonGroup::idClicked, this, &CTabConnection::updateDialupBoxes);
    // Any time change sets the flag, including the ones that load causes through showInterval, so
    // load clears both flags afterwards.
    connect(checkInterval_, &QTimeEdit::timeChanged, this, [this] { checkEdited_ = true; });
    connect(retryInterval_, &QTimeEdit::timeChanged, this, [this] { retryEdited_ = true; });
}

void CTabConnection::load(const ConfigDialogRows& rows) {
    // An exclusive group will not uncheck its last checked button, so exclusivity is suspended
    // while all buttons are cleared. A row without a connection then leaves none checked.
    options_->setExclusive(false);
    for (QAbstractButton* button : options_->buttons()) button->setChecked(false);
    options_->setExclusive(true);
    if (rows.connection) {
        // ConnectionType value n checks the button with id kDialup + n; for example, value 2
        // checks the third option.
        options_->button(ConnectionPageIds::kDialup + static_cast<int>(*rows.connection))
            ->setChecked(true);
    }
    updateDialupBoxes();

    loadedCheck_ = rows.checkInterval;
    loadedRetry_ = rows.retryInterval;
    showInterval(checkInterval_, rows.checkInterval);
    showInterval(retryInterval_, rows.retryInterval);
    // Cleared only after both showInterval calls, because those calls have just set the flags
    // through timeChanged.
    checkEdited_ = retryEdited_ = false;

    smtpServer_->setText(QString::fromStdString(rows.smtpServer));
    settings_->load(rows.gateway);
    user_->setText(QString::fromStdString(rows.dialupUser));
    password_->setText(QString::fromStdString(rows.dialupPassword));

    const QString stored = QString::fromStdString(rows.dialupEntry);
    // The selection is cleared first, so a stored name that matches no entry leaves the combo
    // unselected, and store then writes an empty entry name.
    entry_->setCurrentIndex(-1);
    for (int i = 0; i < entry_->count(); ++i) {
        // Picks the first entry in sorted order that begins with the stored name, ignoring case.
        // For example, a stored "work" selects "Work VPN" ahead of a later "work2", because a
        // space sorts before "2".
        if (entry_->itemText(i).startsWith(stored, Qt::CaseInsensitive)) {
            entry_->setCurrentIndex(i);
            break;
        }
    }
}

void CTabConnection::store(ConfigDialogRows& rows) const {
    const int checked = options_->checkedId();
    // Any id outside the three options, such as -1 when nothing is checked, stores no connection
    // type.
    if (checked >= ConnectionPageIds::kDialup && checked <= ConnectionPageIds::kLan) {
        rows.connection = static_cast<ConnectionType>(checked - ConnectionPageIds::kDialup);
    } else {
        rows.connection.reset();
    }
    // An untouched picker returns exactly the loaded value, so a value the picker could not show,
    // such as a negative hour, survives a save.
    rows.checkInterval = checkEdited_ ? intervalOf(checkInterval_) : loadedCheck_;
    rows.retryInterval = retryEdited_ ? intervalOf(retryInterval_) : loadedRetry_;
    rows.smtpServer = smtpServer_->text().toStdString();
    settings_->store(rows.gateway);
    rows.dialupUser = user_->text().toStdString();
    rows.dialupPassword = password_->text().toStdString();
    // Only a selected entry is written, and it is written under its full listed name rather than
    // the prefix that matched in load.
    rows.dialupEntry = entry_->currentIndex() >= 0 ? entry_->currentText().toStdString() : "";
}

std::optional<QString> CTabConnection::problem() const {
    return settings_->firstFault();
}

void CTabConnection::updateDialupBoxes() {
    // The dial-up boxes keep their text while disabled, and store writes them whichever option is
    // checked.
    const bool dialup = options_->checkedId() == ConnectionPageIds::kDialup;
    entry_->setEnabled(dialup);
    user_->setEnabled(dialup);
    password_->setEnabled(dialup);
}
