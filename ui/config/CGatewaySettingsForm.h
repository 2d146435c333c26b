// CGatewaySettingsForm: the boxes of one group of the gateway's settings beside VLQRIN.CFG
// (GatewaySettings.h), each made from its row (CSettingBox) with its label, in table order. The
// "Alerts" page of the configuration dialog is one; the Connection page holds the one of its own
// group below the record's boxes; a group added to the table gets its page with no code of its
// own. User-interface thread only.
#pragma once

#include <QWidget>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/config/GatewaySettings.h"

class CSettingBox;

class CGatewaySettingsForm : public QWidget {
    Q_OBJECT
public:
    CGatewaySettingsForm(std::string_view group, QWidget* parent = nullptr);

    std::string_view group() const { return group_; }
    // The page's title: the group's name with a capital letter ("Alerts").
    QString title() const;

    // Shows the group's settings of `settings`.
    void load(const GatewaySettings& settings);
    // Sets the group's settings of `settings` to what the boxes show.
    void store(GatewaySettings& settings) const;
    // The first fault of the settings shown, as "Label: reason", with its box focused; nothing
    // when they can be kept.
    std::optional<QString> firstFault() const;

private:
    std::string_view group_;
    std::vector<CSettingBox*> boxes_;  // in table order, one per row of the group
};
