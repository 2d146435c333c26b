// CSettingBox: the box that edits one setting of a settings table (SettingInfo.h) in the
// configuration dialog, made from its row: a check box for a flag, a number box with the range, the
// unit and "off" for a count, a drop-down list of the labels for a choice, a text box with the
// limit (a password box for a secret) for a text, and a text box with "Browse..." for a path. The
// box's editor is named by the setting's key (its object name), for the widget tests; its tooltip
// is the setting's help. User-interface thread only.
#pragma once

#include <QWidget>
#include <optional>

#include "engine/config/SettingInfo.h"

class CSettingBox : public QWidget {
    Q_OBJECT
public:
    CSettingBox(const SettingInfo& info, QWidget* parent = nullptr);

    const SettingInfo& info() const { return info_; }
    // The widget that holds the value (a QCheckBox, QSpinBox, QComboBox or QLineEdit), to focus.
    QWidget* editor() const { return editor_; }

    SettingValue value() const;
    void setValue(const SettingValue& value);

    // What is wrong with the value shown (SettingValues::fault), as "Label: reason"; nothing when
    // it can be kept.
    std::optional<QString> fault() const;

signals:
    void changed();

private slots:
    void browse();

private:
    const SettingInfo& info_;
    QWidget* editor_ = nullptr;
};
