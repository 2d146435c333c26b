/*
 * Shows a CA file setting as a line edit with a Browse button beside it. path() trims the typed
 * text, and fault() passes that trimmed path to caFileFault. An empty answer from caFileFault
 * means the path can be kept; any other answer is prefixed with "CA file: " for the dialog's
 * notice. browse() opens the file dialog at the current path.
 */
#include "ui/config/CCaFileBox.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "engine/config/CaFileCheck.h"
#include "engine/config/TrustField.h"

CCaFileBox::CCaFileBox(int id, QWidget* parent) : QWidget(parent) {
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QString::number(id));
    // The box accepts no more characters than the CA file field's dialog limit.
    edit_->setMaxLength(static_cast<int>(fieldInfo(TrustField::CaFile).dialogLimit));
    edit_->setPlaceholderText("none: the system's authorities only");
    auto* browse = new QPushButton("Browse...", this);
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CCaFileBox::browse);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_, 1);
    layout->addWidget(browse);
}

QString CCaFileBox::path() const {
    return edit_->text().trimmed();
}

void CCaFileBox::setPath(const QString& path) {
    edit_->setText(path);
}

std::optional<QString> CCaFileBox::fault() const {
    const std::string fault = caFileFault(path().toStdString());
    if (fault.empty()) return std::nullopt;
    return "CA file: " + QString::fromStdString(fault);
}

void CCaFileBox::browse() {
    const QString chosen = QFileDialog::getOpenFileName(
        this, "CA file", path(), "PEM certificates (*.pem *.crt *.cer);;All files (*)");
    // An empty result means the file dialog was cancelled, and the typed path stays.
    if (!chosen.isEmpty()) setPath(chosen);
}
