// CTabConnection: the "Connection" page of the configuration dialog: how the internet connection
// is obtained (dial-up entry, user and password), the check and retry intervals, and the local
// SMTP server, and below them the gateway's settings of the connection group beside VLQRIN.CFG
// (the CA file of every mailbox that names none; CGatewaySettingsForm).
//
// The dial-up boxes are enabled only while the dial-up option is checked; their contents are kept
// and saved either way. An interval the user does not touch is saved exactly as it was loaded.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "engine/config/ConfigDialogRows.h"

class CGatewaySettingsForm;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QTimeEdit;

class CTabConnection : public QWidget {
    Q_OBJECT
public:
    // `entries`: the dial-up entry names, listed sorted.
    explicit CTabConnection(const std::vector<std::string>& entries, QWidget* parent = nullptr);

    void load(const ConfigDialogRows& rows);
    // Fills the connection fields of `rows` from the page.
    void store(ConfigDialogRows& rows) const;
    // What is wrong with a setting of the connection group shown, as the notice to show (its box
    // focused); nothing when they can be kept.
    std::optional<QString> problem() const;

private:
    void updateDialupBoxes();

    QButtonGroup* options_;
    QComboBox* entry_;
    QLineEdit* user_;
    QLineEdit* password_;
    QTimeEdit* checkInterval_;
    QTimeEdit* retryInterval_;
    QLineEdit* smtpServer_;
    CGatewaySettingsForm* settings_;
    ConfigTime loadedCheck_;
    ConfigTime loadedRetry_;
    bool checkEdited_ = false;
    bool retryEdited_ = false;
};
