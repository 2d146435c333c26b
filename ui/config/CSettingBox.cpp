/*
 * Builds one editor widget for a settings-table row and converts between that widget and a
 * SettingValue. value() and setValue() find the kind again by casting editor_: a check box maps to
 * bool, a spin box and a combo box to int64, a line edit to string. setValue's std::get therefore
 * needs the variant's alternative to match the row's kind. changed() is forwarded from each
 * editor's own change signal, and fault() leaves the checking to SettingValues::fault.
 */
#include "ui/config/CSettingBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <limits>

#include "engine/config/SettingValues.h"

namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// QSpinBox, setMaxLength and setCurrentIndex take int, so 64-bit table values are clamped first:
// 5000000000 becomes 2147483647.
int clampedToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

CSettingBox::CSettingBox(const SettingInfo& info, QWidget* parent) : QWidget(parent), info_(info) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    switch (info.kind) {
        case SettingKind::Flag: {
            auto* check = new QCheckBox(fromView(info.label), this);
            connect(check, &QCheckBox::toggled, this, &CSettingBox::changed);
            editor_ = check;
            break;
        }
        case SettingKind::Count: {
            auto* number = new QSpinBox(this);
            number->setRange(clampedToInt(info.least), clampedToInt(info.most));
            if (!info.unit.empty()) number->setSuffix(" " + fromView(info.unit));
            // The special text replaces the minimum's display, so it is set only when the minimum
            // is 0. A count at 0 then shows the row's "off" text instead of the number.
            if (info.least == 0 && !info.offText.empty())
                number->setSpecialValueText(fromView(info.offText));
            connect(number, &QSpinBox::valueChanged, this, &CSettingBox::changed);
            editor_ = number;
            break;
        }
        case SettingKind::Choice: {
            auto* list = new QComboBox(this);
            for (const SettingChoice& choice : info.choices) list->addItem(fromView(choice.label));
            connect(list, &QComboBox::currentIndexChanged, this, &CSettingBox::changed);
            editor_ = list;
            break;
        }
        case SettingKind::Text:
        case SettingKind::Path: {
            auto* text = new QLineEdit(this);
            text->setMaxLength(clampedToInt(info.most));
            if (info.secret) text->setEchoMode(QLineEdit::Password);
            connect(text, &QLineEdit::textChanged, this, &CSettingBox::changed);
            editor_ = text;
            break;
        }
    }
    // Every kind handled above sets editor_, and these lines rely on that.
    editor_->setObjectName(fromView(info.key));
    editor_->setToolTip(fromView(info.help));
    layout->addWidget(editor_, 1);
    if (info.kind == SettingKind::Path) {
        auto* browse = new QPushButton("Browse...", this);
        browse->setAutoDefault(false);
        connect(browse, &QPushButton::clicked, this, &CSettingBox::browse);
        layout->addWidget(browse);
    }
}

SettingValue CSettingBox::value() const {
    if (auto* check = qobject_cast<QCheckBox*>(editor_)) return check->isChecked();
    if (auto* number = qobject_cast<QSpinBox*>(editor_))
        return static_cast<std::int64_t>(number->value());
    if (auto* list = qobject_cast<QComboBox*>(editor_))
        return static_cast<std::int64_t>(std::max(list->currentIndex(), 0));
    const QString text = qobject_cast<QLineEdit*>(editor_)->text();
    // A path is typed or pasted, often with a space too many at either end.
    return (info_.kind == SettingKind::Path ? text.trimmed() : text).toStdString();
}

void CSettingBox::setValue(const SettingValue& value) {
    if (auto* check = qobject_cast<QCheckBox*>(editor_)) {
        check->setChecked(std::get<bool>(value));
    } else if (auto* number = qobject_cast<QSpinBox*>(editor_)) {
        number->setValue(clampedToInt(std::get<std::int64_t>(value)));
    } else if (auto* list = qobject_cast<QComboBox*>(editor_)) {
        list->setCurrentIndex(clampedToInt(std::get<std::int64_t>(value)));
    } else {
        qobject_cast<QLineEdit*>(editor_)->setText(
            QString::fromStdString(std::get<std::string>(value)));
    }
}

std::optional<QString> CSettingBox::fault() const {
    const std::string fault = SettingValues::fault(info_, value());
    if (fault.empty()) return std::nullopt;
    // Gives "Label: reason", as the dialog shows it before refusing a save.
    return fromView(info_.label) + ": " + QString::fromStdString(fault);
}

void CSettingBox::browse() {
    // Only a Path row gets a Browse button, and its editor is always a QLineEdit.
    auto* text = qobject_cast<QLineEdit*>(editor_);
    const QString chosen =
        QFileDialog::getOpenFileName(this, fromView(info_.label), text->text().trimmed(),
                                     "PEM certificates (*.pem *.crt *.cer);;All files (*)");
    // A cancelled dialog returns an empty string and leaves the text as it was.
    if (!chosen.isEmpty()) text->setText(chosen);
}
