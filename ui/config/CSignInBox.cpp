/*
 * Shows a mailbox's sign-in settings. There is one CSettingBox per kMailboxSettings row of the
 * sign-in group, kept in boxes_ at the index of its MailboxSetting id, plus the two sign-in
 * buttons and a status line. methodChanged runs whenever the method box changes: it shows only the
 * rows that apply to the method, sets their placeholders and clears the status. settings() reads
 * the method and then only the visible rows. The buttons emit signals that carry settings(), and
 * setSignInRunning turns Sign in into Cancel while a sign-in runs.
 */
#include "ui/config/CSignInBox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/config/CSettingBox.h"
#include "ui/config/FieldCells.h"
#include "ui/config/MailboxEditControlIds.h"

namespace {

constexpr const char* kAppPasswordNote =
    "A Gmail app password is simply a password: choose Password.";

// What an empty box means for `method`, shown inside it.
QString placeholder(MailboxSetting setting, SignInMethod method) {
    const bool appOnly = method == SignInMethod::MicrosoftAppOnly;
    const bool custom = method == SignInMethod::OAuth2Custom;
    // Example: for MicrosoftAppOnly an empty tenant box reads "the office's tenant id or domain";
    // for any other method it reads "common". Settings not listed get no placeholder.
    switch (setting) {
        case MailboxSetting::ClientSecret:
            return appOnly ? "required" : "only if the application has one";
        case MailboxSetting::Tenant:
            return appOnly ? "the office's tenant id or domain" : "common";
        case MailboxSetting::TokenUrl:
        case MailboxSetting::Scope:
            return custom ? "required" : "the provider's default";
        case MailboxSetting::AuthorizeUrl:
            return custom ? "this or the device code URL" : "the provider's default";
        case MailboxSetting::DeviceUrl:
            return custom ? "this or the authorize URL" : "the provider's default";
        default:
            return {};
    }
}

}  // namespace

CSignInBox::CSignInBox(const SignInSettings& settings, QWidget* parent)
    : QGroupBox("Sign-in", parent) {
    form_ = new QFormLayout(this);
    // The table's accessors work on a whole MailboxSettings, so the sign-in part is wrapped in
    // one, both here and in settings().
    MailboxSettings shown;
    shown.signIn = settings;
    for (const auto& row : kMailboxSettings) {
        if (row.info.group != kSignInGroup) continue;
        auto* box = new CSettingBox(row.info, this);
        box->setValue(row.access.get(shown));
        // Ids of rows outside the group have no box here; settings() and methodChanged test box()
        // for null before use.
        boxes_[static_cast<std::size_t>(row.id)] = box;
        form_->addRow(toQString(row.info.label) + ":", box);
        if (row.id == MailboxSetting::SignIn) {
            auto* note = new QLabel(kAppPasswordNote, this);
            note->setObjectName(QString::number(MailboxEditIds::kSignInNote));
            note->setWordWrap(true);
            form_->addRow(note);
        }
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
            [this] { emit deviceSignInRequested(this->settings()); });
    connect(signIn_, &QPushButton::clicked, this, [this] {
        // The same button starts a sign-in and, while one runs, cancels it.
        if (signInRunning_) {
            emit signInCancelled();
        } else {
            emit signInRequested(this->settings());
        }
    });
    // The method box is connected only after every box exists. Calling methodChanged once then
    // sets the first visibility and placeholders.
    connect(box(MailboxSetting::SignIn), &CSettingBox::changed, this, &CSignInBox::methodChanged);
    methodChanged();
}

CSettingBox* CSignInBox::box(MailboxSetting setting) const {
    return boxes_[static_cast<std::size_t>(setting)];
}

SignInSettings CSignInBox::settings() const {
    MailboxSettings shown;
    const auto& method = settingRow(MailboxSetting::SignIn);
    method.access.set(shown, box(MailboxSetting::SignIn)->value());
    // A method that is not OAuth2 returns only the method; every other sign-in field keeps its
    // default.
    if (!usesOAuth2(shown.signIn.method)) return shown.signIn;
    for (const auto& row : kMailboxSettings) {
        CSettingBox* shownBox = box(row.id);
        // Hidden rows are skipped, so text left in a hidden box (such as the tenant for a method
        // that is not Microsoft) is not kept.
        if (shownBox && form_->isRowVisible(shownBox)) row.access.set(shown, shownBox->value());
    }
    return shown.signIn;
}

void CSignInBox::setSignInAvailable(bool available) {
    signInAvailable_ = available;
    methodChanged();
}

void CSignInBox::setSignInRunning(bool running) {
    signInRunning_ = running;
    signIn_->setText(running ? "Cancel" : "Sign &in...");
    // The method cannot change while a sign-in runs.
    box(MailboxSetting::SignIn)->setEnabled(!running);
    signInWithCode_->setEnabled(signInAvailable_ && !running);
}

void CSignInBox::showSignInResult(const QString& text) {
    status_->setText(text);
}

void CSignInBox::methodChanged() {
    // Reads only the method: the OAuth2 rows' contents do not affect visibility.
    const SignInMethod method = settings().method;
    for (const auto& row : kMailboxSettings) {
        CSettingBox* shownBox = box(row.id);
        if (!shownBox || row.id == MailboxSetting::SignIn) continue;
        const bool shown =
            usesOAuth2(method) && (row.id != MailboxSetting::Tenant || isMicrosoft(method));
        form_->setRowVisible(shownBox, shown);
        if (auto* text = qobject_cast<QLineEdit*>(shownBox->editor()))
            text->setPlaceholderText(placeholder(row.id, method));
    }
    form_->setRowVisible(actions_, usesOAuth2(method));
    form_->setRowVisible(status_, usesOAuth2(method));
    signIn_->setEnabled(signInAvailable_ && usesOAuth2(method));
    // Google refuses the mail scope to device codes, and an app-only mailbox needs no person.
    const bool device = isMicrosoft(method) && method != SignInMethod::MicrosoftAppOnly;
    signInWithCode_->setVisible(device);
    // Besides being available, the code button needs no sign-in to be running and a Microsoft
    // method other than app-only.
    signInWithCode_->setEnabled(signInAvailable_ && !signInRunning_ && device);
    // Any method change, and any change of availability through setSignInAvailable, wipes the last
    // result or device code shown.
    status_->clear();
}
