// CTabAlerts: the "Alerts" page of the configuration dialog: whom the gateway tells when mail stops
// and when it counts as unwell. The settings live in ALERTS.JSN beside the configuration (the
// same file as the [alerts] table of velquorin-config); each box is labelled from the engine's one
// table of alert keys. User-interface thread only.
#pragma once

#include <QWidget>

#include "engine/health/AlertSettings.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

class CTabAlerts : public QWidget {
    Q_OBJECT
public:
    explicit CTabAlerts(QWidget* parent = nullptr);

    void load(const AlertSettings& settings);
    AlertSettings settings() const;
    // Why the page cannot be stored as shown (a postmaster address with a control character or
    // without an "@"); empty when it can.
    QString problem() const;

private:
    QLineEdit* postmaster_;
    QSpinBox* failuresInARow_;
    QSpinBox* hoursWithoutSuccess_;
    QSpinBox* rcvWaitMinutes_;
    QCheckBox* failedMail_;
};
