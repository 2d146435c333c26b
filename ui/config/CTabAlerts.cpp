/*
 * Builds the alerts page as a form with one address box, three spin boxes where zero reads "off",
 * and a check box, each labelled from the engine's alert-key table and named by its control id.
 * The constructor shows the default AlertSettings through load. settings() reads the boxes back
 * with the address trimmed, and problem() checks that same trimmed address before the page may be
 * stored.
 */
#include "ui/config/CTabAlerts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/config/ConfigureControlIds.h"

namespace {

// The help text of a key of the engine's table, as the box's label.
QString labelOf(std::string_view key) {
    // Linear search of the engine's key table. A matching key gives its help text with the first
    // letter capitalised, so a help text beginning "number of" becomes "Number of".
    for (const AlertKey& entry : kAlertKeys) {
        if (entry.key == key) {
            QString text =
                QString::fromUtf8(entry.help.data(), static_cast<int>(entry.help.size()));
            text[0] = text[0].toUpper();
            return text;
        }
    }
    // A key missing from the table is shown as its raw name rather than leaving the label blank.
    return QString::fromUtf8(key.data(), static_cast<int>(key.size()));
}

// The minimum 0 is shown as the special text "off" instead of "0" plus the unit, so a zero setting
// reads as disabled. The box refuses values above `maximum`.
QSpinBox* numberBox(int id, int maximum, const QString& unit, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::number(id));
    box->setRange(0, maximum);
    box->setSuffix(unit);
    box->setSpecialValueText("off");
    return box;
}

}  // namespace

CTabAlerts::CTabAlerts(QWidget* parent) : QWidget(parent) {
    postmaster_ = new QLineEdit(this);
    postmaster_->setObjectName(QString::number(AlertsPageIds::kPostmaster));
    postmaster_->setMaxLength(256);
    postmaster_->setPlaceholderText("no mails: the alerts are shown and logged only");
    failuresInARow_ = numberBox(AlertsPageIds::kFailuresInARow, 1000, "", this);
    // The maxima are one year of hours (24 * 365 = 8760) and thirty days of minutes (60 * 24 * 30
    // = 43200).
    hoursWithoutSuccess_ = numberBox(AlertsPageIds::kHoursWithoutSuccess, 24 * 365, " h", this);
    rcvWaitMinutes_ = numberBox(AlertsPageIds::kRcvWaitMinutes, 60 * 24 * 30, " min", this);
    failedMail_ = new QCheckBox(labelOf("failed_mail"), this);
    failedMail_->setObjectName(QString::number(AlertsPageIds::kFailedMail));

    auto* form = new QFormLayout;
    form->addRow(labelOf("postmaster"), postmaster_);
    form->addRow(labelOf("failures_in_a_row"), failuresInARow_);
    form->addRow(labelOf("hours_without_success"), hoursWithoutSuccess_);
    form->addRow(labelOf("rcv_wait_minutes"), rcvWaitMinutes_);
    form->addRow(QString(), failedMail_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    // Starts from the defaults so that the boxes hold valid values even before the owner calls
    // load.
    load(AlertSettings{});
}

void CTabAlerts::load(const AlertSettings& settings) {
    postmaster_->setText(QString::fromStdString(settings.postmaster));
    failuresInARow_->setValue(settings.failuresInARow);
    hoursWithoutSuccess_->setValue(settings.hoursWithoutSuccess);
    rcvWaitMinutes_->setValue(settings.rcvWaitMinutes);
    failedMail_->setChecked(settings.failedMail);
}

AlertSettings CTabAlerts::settings() const {
    AlertSettings settings;
    // Surrounding spaces are dropped before storing, which matches the trimmed text that problem()
    // checks.
    settings.postmaster = postmaster_->text().trimmed().toStdString();
    settings.failuresInARow = failuresInARow_->value();
    settings.hoursWithoutSuccess = hoursWithoutSuccess_->value();
    settings.rcvWaitMinutes = rcvWaitMinutes_->value();
    settings.failedMail = failedMail_->isChecked();
    return settings;
}

QString CTabAlerts::problem() const {
    const QString address = postmaster_->text().trimmed();
    // An empty address passes. Per the placeholder, it means alerts are only shown and logged.
    if (address.isEmpty()) return {};
    for (QChar c : address) {
        // Rejects C0 control characters (below 0x20, which includes tab and newline) and DEL.
        // After that, the only address syntax checked is that an "@" appears somewhere.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return "The postmaster address holds a control character";
    }
    if (!address.contains('@')) return "The postmaster address needs an \"@\"";
    return {};
}
