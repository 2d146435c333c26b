/*
 * Lays out one CSettingBox per kGatewaySettings row of a single group, in table order. load and
 * store walk the same table with the same group filter and a running index, so box i always pairs
 * with the group's i-th row. Adding, removing or reordering table rows therefore needs no change
 * here.
 */
#include "ui/config/CGatewaySettingsForm.h"

#include <QFormLayout>

#include "ui/config/CSettingBox.h"
#include "ui/config/FieldCells.h"

CGatewaySettingsForm::CGatewaySettingsForm(std::string_view group, QWidget* parent)
    : QWidget(parent), group_(group) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    for (const auto& row : kGatewaySettings) {
        if (row.info.group != group) continue;
        auto* box = new CSettingBox(row.info, this);
        boxes_.push_back(box);
        // A check box carries its label itself.
        if (row.info.kind == SettingKind::Flag) {
            form->addRow(QString(), box);
        } else {
            form->addRow(toQString(row.info.label) + ":", box);
        }
    }
    // Until real settings are loaded, the boxes show the values of a default-constructed
    // GatewaySettings.
    load(GatewaySettings{});
}

QString CGatewaySettingsForm::title() const {
    QString text = toQString(group_);
    // Only the first character is raised: "alerts" becomes "Alerts". An empty group name stays
    // empty.
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

void CGatewaySettingsForm::load(const GatewaySettings& settings) {
    std::size_t at = 0;
    for (const auto& row : kGatewaySettings) {
        if (row.info.group == group_) boxes_[at++]->setValue(row.access.get(settings));
    }
}

void CGatewaySettingsForm::store(GatewaySettings& settings) const {
    std::size_t at = 0;
    for (const auto& row : kGatewaySettings) {
        if (row.info.group == group_) row.access.set(settings, boxes_[at++]->value());
    }
}

std::optional<QString> CGatewaySettingsForm::firstFault() const {
    for (CSettingBox* box : boxes_) {
        if (std::optional<QString> fault = box->fault()) {
            // The faulty box gets the focus, so the user lands on it after the notice.
            box->editor()->setFocus();
            return fault;
        }
    }
    return std::nullopt;
}
