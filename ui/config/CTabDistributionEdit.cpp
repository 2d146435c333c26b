/*
 * Builds a modal dialog with four line edits, one per distribution field, each made by addBox from
 * the field table and kept in boxes_ by field index, plus the friendly-name check box. The
 * constructor fills the boxes from the row, checks and enables the friendly-name box only when
 * that cell is non-empty, and installs the dialog as event filter on the received and recipient
 * boxes. row() reads every box back into a Row. The filter copies the received address into a
 * blank recipient on focus-out and selects that copy when the recipient takes the focus.
 */
#include "ui/config/CTabDistributionEdit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/config/DistributionEditControlIds.h"
#include "ui/config/UpperCaseValidator.h"

namespace {

// Only trailing white space is removed, so a recipient made of spaces alone counts as blank and is
// overwritten by the copy.
QString trimmedRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    return text.left(end);
}

}  // namespace

CTabDistributionEdit::CTabDistributionEdit(const Row& row, QWidget* parent) : QDialog(parent) {
    using enum DistributionField;
    setWindowTitle("VelquorinMail - Add/Edit Distribtion List Entry");
    setMinimumWidth(460);  // room for a whole address in each box

    checkFriendlyName_ = new QCheckBox("Check Friendly Name Also", this);
    checkFriendlyName_->setObjectName(QString::number(DistributionEditIds::kCheckFriendlyName));
    addBox(FriendlyName, DistributionEditIds::kFriendlyName);
    addBox(ReceivedEmail, DistributionEditIds::kReceivedEmail);
    addBox(Recipient, DistributionEditIds::kRecipient);
    addBox(AlternateRecipient, DistributionEditIds::kAlternateRecipient);

    auto* form = new QFormLayout;
    form->addRow("&Recieved Email Id:", box(ReceivedEmail));
    form->addRow(checkFriendlyName_);
    form->addRow("Friendly Name:", box(FriendlyName));
    form->addRow("Reci&pient:", box(Recipient));
    form->addRow("&Alternate Recipient:", box(AlternateRecipient));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The boxes are filled and the check box set before toggled is connected, so this initial
    // state does not run onCheckFriendlyName.
    for (const FieldInfo<DistributionField>& info : kDistributionFields)
        box(info.field)->setText(QString::fromStdString(row[info.field]));
    const bool checked = !row[FriendlyName].empty();
    checkFriendlyName_->setChecked(checked);
    box(FriendlyName)->setEnabled(checked);
    if (checked)
        QTimer::singleShot(0, box(FriendlyName), [this] { box(FriendlyName)->setFocus(); });

    connect(checkFriendlyName_, &QCheckBox::toggled, this,
            &CTabDistributionEdit::onCheckFriendlyName);
    box(ReceivedEmail)->installEventFilter(this);
    box(Recipient)->installEventFilter(this);
}

QLineEdit* CTabDistributionEdit::addBox(DistributionField field, int id) {
    const FieldInfo<DistributionField>& info = fieldInfo(field);
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::number(id));
    box->setMaxLength(static_cast<int>(info.dialogLimit));
    if (info.letterCase == LetterCase::Upper) box->setValidator(new UpperCaseValidator(box));
    // Registered by field index so that box(field) and the loops over kDistributionFields find it.
    boxes_[fieldIndex(field)] = box;
    return box;
}

void CTabDistributionEdit::onCheckFriendlyName(bool checked) {
    QLineEdit* friendlyName = box(DistributionField::FriendlyName);
    if (checked) {
        friendlyName->setEnabled(true);
        friendlyName->setFocus();
    } else {
        // Unchecking empties the box, so row() returns an empty friendly name, and reopening the
        // row leaves the check box unchecked.
        friendlyName->clear();
        friendlyName->setEnabled(false);
    }
}

bool CTabDistributionEdit::eventFilter(QObject* watched, QEvent* event) {
    QLineEdit* received = box(DistributionField::ReceivedEmail);
    QLineEdit* recipient = box(DistributionField::Recipient);
    if (watched == received && event->type() == QEvent::FocusOut &&
        trimmedRight(recipient->text()).isEmpty()) {
        recipient->setText(received->text());
        copiedRecipient_ = recipient->text();
    }
    // Selects only while the recipient still equals the last copy. Once the user edits it, taking
    // the focus no longer selects the text.
    if (watched == recipient && event->type() == QEvent::FocusIn && !copiedRecipient_.isEmpty() &&
        recipient->text() == copiedRecipient_) {
        // After the event: a mouse click places the cursor once the box has the focus.
        QTimer::singleShot(0, recipient, [recipient] { recipient->selectAll(); });
    }
    // The event is never consumed, so both boxes still receive every focus change.
    return QDialog::eventFilter(watched, event);
}

CTabDistributionEdit::Row CTabDistributionEdit::row() const {
    Row row;
    for (const FieldInfo<DistributionField>& info : kDistributionFields)
        row[info.field] = box(info.field)->text().toStdString();
    return row;
}
