#include "ui/config/CSignInBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/config/FieldCells.h"
#include "ui/config/MailboxEditControlIds.h"

namespace {

constexpr int kBoxIds[] = {MailboxEditIds::kSignInMethod, MailboxEditIds::kClientId,
                           MailboxEditIds::kClientSecret, MailboxEditIds::kTenant,
                           MailboxEditIds::kAuthorizeUrl, MailboxEditIds::kTokenUrl,
                           MailboxEditIds::kDeviceUrl,    MailboxEditIds::kScope};
static_assert(std::size(kBoxIds) == kSignInFields.size());

constexpr const char* kAppPasswordNote =
    "A Gmail app password is simply a password: choose Password.";

// What an empty box means for `method`, shown inside it.
QString placeholder(SignInField field, SignInMethod method) {
    const bool appOnly = method == SignInMethod::MicrosoftAppOnly;
    const bool custom = method == SignInMethod::OAuth2Custom;
    switch (field) {
        case SignInField::ClientSecret:
            return appOnly ? "required" : "only if the application has one";
        case SignInField::Tenant:
            return appOnly ? "the office's tenant id or domain" : "common";
        case SignInField::TokenUrl:
        case SignInField::Scope:
            return custom ? "required" : "the provider's default";
        case SignInField::AuthorizeUrl:
            return custom ? "this or the device code URL" : "the provider's default";
        case SignInField::DeviceUrl:
            return custom ? "this or the authorize URL" : "the provider's default";
        default:
            return {};
    }
}

}  // namespace

CSignInBox::CSignInBox(const Row& row, QWidget* parent) : QGroupBox("Sign-in", parent) {
    form_ = new QFormLayout(this);
    method_ = new QComboBox(this);
    method_->setObjectName(QString::number(MailboxEditIds::kSignInMethod));
    for (std::string_view label : kSignInMethodLabels) method_->addItem(toQString(label));
    boxes_[fieldIndex(SignInField::Method)] = method_;
    form_->addRow("Si&gn-in:", method_);
    auto* note = new QLabel(kAppPasswordNote, this);
    note->setObjectName(QString::number(MailboxEditIds::kSignInNote));
    note->setWordWrap(true);
    form_->addRow(note);

    for (const FieldInfo<SignInField>& info : kSignInFields) {
        if (info.field == SignInField::Method) continue;
        auto* text = new QLineEdit(this);
        text->setObjectName(QString::number(kBoxIds[fieldIndex(info.field)]));
        text->setMaxLength(static_cast<int>(info.dialogLimit));
        if (info.field == SignInField::ClientSecret) text->setEchoMode(QLineEdit::Password);
        text->setText(QString::fromStdString(row[info.field]));
        boxes_[fieldIndex(info.field)] = text;
        form_->addRow(toQString(info.header) + ":", text);
    }

    actions_ = new QWidget(this);
    auto* actions = new QHBoxLayout(actions_);
    actions->setContentsMargins(0, 0, 0, 0);
    signIn_ = new QPushButton("Sign &in...", actions_);
    signIn_->setObjectName(QString::number(MailboxEditIds::kSignInButton));
    signIn_->setAutoDefault(false);
    status_ = new QLabel(this);
    status_->setObjectName(QString::number(MailboxEditIds::kSignInStatus));
    status_->setWordWrap(true);
    // The device code and its address are to be copied.
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    signInWithCode_ = new QPushButton("Sign in with a &code...", actions_);
    signInWithCode_->setObjectName(QString::number(MailboxEditIds::kSignInWithCode));
    signInWithCode_->setAutoDefault(false);
    actions->addWidget(signIn_);
    actions->addWidget(signInWithCode_);
    actions->addStretch(1);
    form_->addRow(actions_);
    form_->addRow(status_);
    connect(signInWithCode_, &QPushButton::clicked, this,
            [this] { emit deviceSignInRequested(settings()); });
    connect(signIn_, &QPushButton::clicked, this, [this] {
        if (signInRunning_) {
            emit signInCancelled();
        } else {
            emit signInRequested(settings());
        }
    });

    const SignInMethod method =
        signInMethodFromLabel(row[SignInField::Method]).value_or(SignInMethod::Password);
    method_->setCurrentText(toQString(signInMethodLabel(method)));
    connect(method_, &QComboBox::currentIndexChanged, this, &CSignInBox::methodChanged);
    methodChanged();
}

CSignInBox::Row CSignInBox::row() const {
    Row row;
    row[SignInField::Method] = method_->currentText().toStdString();
    if (!usesOAuth2(
            signInMethodFromLabel(row[SignInField::Method]).value_or(SignInMethod::Password)))
        return row;
    for (const FieldInfo<SignInField>& info : kSignInFields) {
        auto* text = qobject_cast<QLineEdit*>(box(info.field));
        if (text && form_->isRowVisible(text)) row[info.field] = text->text().toStdString();
    }
    return row;
}

std::optional<QString> CSignInBox::firstFault() {
    const std::vector<SignInFault> faults = checkSignIn(settings());
    if (faults.empty()) return std::nullopt;
    const SignInFault& fault = faults.front();
    box(fault.field)->setFocus();
    return toQString(fieldInfo(fault.field).header) + ": " + QString::fromStdString(fault.reason);
}

void CSignInBox::setSignInAvailable(bool available) {
    signInAvailable_ = available;
    methodChanged();
}

void CSignInBox::setSignInRunning(bool running) {
    signInRunning_ = running;
    signIn_->setText(running ? "Cancel" : "Sign &in...");
    method_->setEnabled(!running);
    signInWithCode_->setEnabled(signInAvailable_ && !running);
}

void CSignInBox::showSignInResult(const QString& text) {
    status_->setText(text);
}

void CSignInBox::methodChanged() {
    const SignInMethod method = settings().method;
    for (const FieldInfo<SignInField>& info : kSignInFields) {
        if (info.field == SignInField::Method) continue;
        bool shown =
            usesOAuth2(method) && (info.field != SignInField::Tenant || isMicrosoft(method));
        form_->setRowVisible(box(info.field), shown);
        qobject_cast<QLineEdit*>(box(info.field))
            ->setPlaceholderText(placeholder(info.field, method));
    }
    form_->setRowVisible(actions_, usesOAuth2(method));
    form_->setRowVisible(status_, usesOAuth2(method));
    signIn_->setEnabled(signInAvailable_ && usesOAuth2(method));
    // Google refuses the mail scope to device codes, and an app-only mailbox needs no person.
    const bool device = isMicrosoft(method) && method != SignInMethod::MicrosoftAppOnly;
    signInWithCode_->setVisible(device);
    signInWithCode_->setEnabled(signInAvailable_ && !signInRunning_ && device);
    status_->clear();
}
