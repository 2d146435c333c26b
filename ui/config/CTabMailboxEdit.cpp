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

#include "ui/common/CMessageBox.h"
#include "ui/config/UpperCaseValidator.h"

namespace {

QLineEdit* makeBox(QWidget* parent, int id, int limit) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::number(id));
    box->setMaxLength(limit);
    return box;
}

QString yesNo(bool value) {
    return value ? "Yes" : "No";
}

}  // namespace

CTabMailboxEdit::CTabMailboxEdit(const QStringList& cells, QWidget* parent) : QDialog(parent) {
    setWindowTitle("VelquorinMail - Add/Edit Pop3 Mailbox List");
    setMinimumWidth(460);  // room for a whole address in each box

    enabled_ = new QCheckBox("&Enabled", this);
    enabled_->setObjectName("1030");
    server_ = makeBox(this, 1033, 63);
    mailbox_ = makeBox(this, 1034, 64);
    password_ = makeBox(this, 1035, 64);
    password_->setEchoMode(QLineEdit::Password);
    maxSize_ = makeBox(this, 1036, 8);
    maxSize_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), maxSize_));
    deleteAfterDownload_ = new QCheckBox("&Delete mail after downloading", this);
    deleteAfterDownload_->setObjectName("1029");
    mode_ = new QComboBox(this);
    mode_->setObjectName("1037");
    mode_->setEditable(true);
    mode_->setInsertPolicy(QComboBox::NoInsert);
    mode_->addItems({"Default", "Received Header", "Received Header (Use List)",
                     "Second Received Header", "TO/CC/BCC Header", "Custom Field"});
    recipient_ = makeBox(this, 1031, 128);
    alternateRecipient_ = makeBox(this, 1032, 128);
    for (QLineEdit* box : {recipient_, alternateRecipient_})
        box->setValidator(new UpperCaseValidator(box));

    auto* form = new QFormLayout;
    form->addRow(enabled_);
    form->addRow("Pop3 &Server:", server_);
    form->addRow("Pop3 &Mailbox:", mailbox_);
    form->addRow("Pop3 Pass&word:", password_);
    form->addRow("Max Size for down&load:", maxSize_);
    form->addRow(deleteAfterDownload_);
    form->addRow("Mail Distribu&tion:", mode_);

    auto* forward = new QGroupBox("In case of no recipient found, forward mail to", this);
    auto* forwardForm = new QFormLayout(forward);
    forwardForm->addRow("&Recipient:", recipient_);
    forwardForm->addRow("&Alternate Recipient:", alternateRecipient_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTabMailboxEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTabMailboxEdit::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(forward);
    layout->addWidget(buttons);

    auto cell = [&cells](int index) { return index < cells.size() ? cells[index] : QString(); };
    enabled_->setChecked(cell(0) == "Yes");
    server_->setText(cell(1));
    mailbox_->setText(cell(2));
    password_->setText(cell(3));
    recipient_->setText(cell(4));
    alternateRecipient_->setText(cell(5));
    deleteAfterDownload_->setChecked(cell(6) == "Yes");
    maxSize_->setText(cell(7));
    mode_->setCurrentText(cell(8));
}

QStringList CTabMailboxEdit::cells() const {
    return {yesNo(enabled_->isChecked()),
            server_->text(),
            mailbox_->text(),
            password_->text(),
            recipient_->text(),
            alternateRecipient_->text(),
            yesNo(deleteAfterDownload_->isChecked()),
            maxSize_->text(),
            mode_->currentText()};
}

void CTabMailboxEdit::accept() {
    recipient_->setText(recipient_->text().trimmed());
    if (recipient_->text().isEmpty()) {
        CMessageBox::notice(this, "Velquorin", "Recipient name is required");
        recipient_->setFocus();
        return;
    }
    QDialog::accept();
}
