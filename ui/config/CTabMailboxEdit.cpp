/*
 * Builds the mailbox editor with one control per mailbox field, kept in controls_ by field index.
 * Each setting outside the sign-in group gets a CSettingBox, kept in settingBoxes_ by setting id;
 * the dialog also holds a CSignInBox for the sign-in group and a forwarding group for the
 * recipients. showCell and cellOf move cells between row strings and controls, choosing the
 * conversion by the control's type, and settings() assembles MailboxSettings from the sign-in box
 * and the setting boxes. Sign-in requests are re-emitted with the server and mailbox currently
 * shown, and accept checks the recipient and then the settings before closing.
 */
#include "ui/config/CTabMailboxEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "engine/config/DistributionMode.h"
#include "engine/config/MailboxSettingsCheck.h"
#include "ui/common/CMessageBox.h"
#include "ui/config/CSettingBox.h"
#include "ui/config/CSignInBox.h"
#include "ui/config/FieldCells.h"
#include "ui/config/MailboxEditControlIds.h"
#include "ui/config/UpperCaseValidator.h"

namespace {

// A check box is checked only for the exact kYes text; every other cell unchecks it. On the
// editable mode combo, setCurrentText shows the text even when no item matches.
void showCell(QWidget* control, const std::string& cell) {
    const QString text = QString::fromStdString(cell);
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
        check->setChecked(text == toQString(ConfigDialogRows::kYes));
    } else if (auto* box = qobject_cast<QLineEdit*>(control)) {
        box->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setCurrentText(text);
    }
}

// A control of any other type yields an empty cell.
std::string cellOf(const QWidget* control) {
    if (auto* check = qobject_cast<const QCheckBox*>(control)) {
        return std::string(check->isChecked() ? ConfigDialogRows::kYes : ConfigDialogRows::kNo);
    }
    if (auto* box = qobject_cast<const QLineEdit*>(control)) return box->text().toStdString();
    if (auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText().toStdString();
    return {};
}

}  // namespace

CTabMailboxEdit::CTabMailboxEdit(const Row& row, const MailboxSettings& settings, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("VelquorinMail - Add/Edit Pop3 Mailbox List");
    setMinimumWidth(460);  // room for a whole address in each box

    auto* enabled = new QCheckBox("&Enabled", this);
    enabled->setObjectName(QString::number(MailboxEditIds::kEnabled));
    controls_[fieldIndex(MailboxField::Enabled)] = enabled;
    QLineEdit* server = addBox(MailboxField::Server, MailboxEditIds::kServer);
    QLineEdit* mailbox = addBox(MailboxField::Mailbox, MailboxEditIds::kMailbox);
    QLineEdit* password = addBox(MailboxField::Password, MailboxEditIds::kPassword);
    password->setEchoMode(QLineEdit::Password);
    QLineEdit* maxSize = addBox(MailboxField::MaxSize, MailboxEditIds::kMaxSize);
    // Digits only, so the size box never holds a sign, unit or space.
    maxSize->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), maxSize));
    auto* deleteAfterDownload = new QCheckBox("&Delete mail after downloading", this);
    deleteAfterDownload->setObjectName(QString::number(MailboxEditIds::kDeleteAfterDownload));
    controls_[fieldIndex(MailboxField::DeleteAfterDownload)] = deleteAfterDownload;
    auto* mode = new QComboBox(this);
    mode->setObjectName(QString::number(MailboxEditIds::kDistributionMode));
    // With NoInsert, typed text stays as the current text without being added to the items. A mode
    // outside kDistributionModeLabels therefore still round-trips through showCell and cellOf.
    mode->setEditable(true);
    mode->setInsertPolicy(QComboBox::NoInsert);
    for (std::string_view label : kDistributionModeLabels) mode->addItem(toQString(label));
    controls_[fieldIndex(MailboxField::DistributionMode)] = mode;
    recipient_ = addBox(MailboxField::Recipient, MailboxEditIds::kRecipient);
    QLineEdit* alternateRecipient =
        addBox(MailboxField::AlternateRecipient, MailboxEditIds::kAlternateRecipient);

    auto* form = new QFormLayout;
    form->addRow(enabled);
    form->addRow("Pop3 &Server:", server);
    form->addRow("Pop3 &Mailbox:", mailbox);
    form->addRow("Pop3 Pass&word:", password);
    form->addRow("Max Size for down&load:", maxSize);
    form->addRow(deleteAfterDownload);
    form->addRow("Mail Distribu&tion:", mode);
    for (const auto& setting : kMailboxSettings) {
        // Sign-in settings are left to the CSignInBox below, so their slots in settingBoxes_ stay
        // null. settings() skips those slots, and accept falls back to signIn_->box for them.
        if (setting.info.group == kSignInGroup) continue;
        auto* box = new CSettingBox(setting.info, this);
        box->setValue(setting.access.get(settings));
        settingBoxes_[static_cast<std::size_t>(setting.id)] = box;
        form->addRow(toQString(setting.info.label) + ":", box);
    }

    auto* forward = new QGroupBox("In case of no recipient found, forward mail to", this);
    auto* forwardForm = new QFormLayout(forward);
    forwardForm->addRow("&Recipient:", recipient_);
    forwardForm->addRow("&Alternate Recipient:", alternateRecipient);

    signIn_ = new CSignInBox(settings.signIn, this);
    // The server and mailbox are read from the boxes at click time, so the host signs in with what
    // is typed even before the dialog is accepted.
    connect(signIn_, &CSignInBox::signInRequested, this, [this](const SignInSettings& settings) {
        emit signInRequested(cellOf(control(MailboxField::Server)),
                             cellOf(control(MailboxField::Mailbox)), settings);
    });
    connect(signIn_, &CSignInBox::deviceSignInRequested, this,
            [this](const SignInSettings& settings) {
                emit deviceSignInRequested(cellOf(control(MailboxField::Server)),
                                           cellOf(control(MailboxField::Mailbox)), settings);
            });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTabMailboxEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTabMailboxEdit::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(signIn_);
    layout->addWidget(forward);
    layout->addWidget(buttons);

    // Cells are shown last, once every field's control exists in controls_.
    for (const FieldInfo<MailboxField>& info : kMailboxFields)
        showCell(control(info.field), row[info.field]);
}

QLineEdit* CTabMailboxEdit::addBox(MailboxField field, int id) {
    const FieldInfo<MailboxField>& info = fieldInfo(field);
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::number(id));
    box->setMaxLength(static_cast<int>(info.dialogLimit));
    if (info.letterCase == LetterCase::Upper) box->setValidator(new UpperCaseValidator(box));
    controls_[fieldIndex(field)] = box;
    return box;
}

CTabMailboxEdit::Row CTabMailboxEdit::row() const {
    Row row;
    for (const FieldInfo<MailboxField>& info : kMailboxFields)
        row[info.field] = cellOf(control(info.field));
    return row;
}

MailboxSettings CTabMailboxEdit::settings() const {
    MailboxSettings settings;
    // Fields without a box keep the MailboxSettings defaults; only settings that have a box are
    // overwritten below.
    settings.signIn = signIn_->settings();
    for (const auto& setting : kMailboxSettings) {
        if (CSettingBox* box = settingBoxes_[static_cast<std::size_t>(setting.id)])
            setting.access.set(settings, box->value());
    }
    return settings;
}

void CTabMailboxEdit::accept() {
    // The trimmed text is written back into the box, so row() returns the recipient without
    // surrounding spaces.
    recipient_->setText(recipient_->text().trimmed());
    if (recipient_->text().isEmpty()) {
        CMessageBox::notice(this, "Velquorin", "Recipient name is required");
        recipient_->setFocus();
        return;
    }
    // Only the first fault is reported. Its box is looked up among the setting boxes and then in
    // the sign-in box, focused, and named in the notice together with the reason.
    const std::vector<MailboxSettingFault> faults = checkMailboxSettings(settings());
    if (!faults.empty()) {
        const MailboxSettingFault& fault = faults.front();
        CSettingBox* box = settingBoxes_[static_cast<std::size_t>(fault.field)];
        if (!box) box = signIn_->box(fault.field);
        box->editor()->setFocus();
        CMessageBox::notice(this, "Velquorin",
                            toQString(settingRow(fault.field).info.label) + ": " +
                                QString::fromStdString(fault.reason));
        return;
    }
    // Reached only when the recipient is non-empty and checkMailboxSettings returns no fault.
    QDialog::accept();
}
