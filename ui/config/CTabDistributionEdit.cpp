#include "ui/config/CTabDistributionEdit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/config/UpperCaseValidator.h"

namespace {

QLineEdit* makeAddressBox(QWidget* parent, int id) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::number(id));
    box->setMaxLength(128);
    box->setValidator(new UpperCaseValidator(box));
    return box;
}

QString trimmedRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    return text.left(end);
}

}  // namespace

CTabDistributionEdit::CTabDistributionEdit(const QStringList& cells, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("VelquorinMail - Add/Edit Distribtion List Entry");
    setMinimumWidth(460);  // room for a whole address in each box

    checkFriendlyName_ = new QCheckBox("Check Friendly Name Also", this);
    checkFriendlyName_->setObjectName("1032");
    friendlyName_ = makeAddressBox(this, 1033);
    receivedEmail_ = makeAddressBox(this, 1028);
    recipient_ = makeAddressBox(this, 1029);
    alternateRecipient_ = makeAddressBox(this, 1030);

    auto* form = new QFormLayout;
    form->addRow("&Recieved Email Id:", receivedEmail_);
    form->addRow(checkFriendlyName_);
    form->addRow("Friendly Name:", friendlyName_);
    form->addRow("Reci&pient:", recipient_);
    form->addRow("&Alternate Recipient:", alternateRecipient_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    auto cell = [&cells](int index) { return index < cells.size() ? cells[index] : QString(); };
    receivedEmail_->setText(cell(0));
    friendlyName_->setText(cell(1));
    recipient_->setText(cell(2));
    alternateRecipient_->setText(cell(3));
    const bool checked = !cell(1).isEmpty();
    checkFriendlyName_->setChecked(checked);
    friendlyName_->setEnabled(checked);
    if (checked) QTimer::singleShot(0, friendlyName_, [this] { friendlyName_->setFocus(); });

    connect(checkFriendlyName_, &QCheckBox::toggled, this,
            &CTabDistributionEdit::onCheckFriendlyName);
    receivedEmail_->installEventFilter(this);
}

void CTabDistributionEdit::onCheckFriendlyName(bool checked) {
    if (checked) {
        friendlyName_->setEnabled(true);
        friendlyName_->setFocus();
    } else {
        friendlyName_->clear();
        friendlyName_->setEnabled(false);
    }
}

bool CTabDistributionEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == receivedEmail_ && event->type() == QEvent::FocusOut &&
        trimmedRight(recipient_->text()).isEmpty()) {
        recipient_->setText(receivedEmail_->text());
    }
    return QDialog::eventFilter(watched, event);
}

QStringList CTabDistributionEdit::cells() const {
    return {receivedEmail_->text(), friendlyName_->text(), recipient_->text(),
            alternateRecipient_->text()};
}
