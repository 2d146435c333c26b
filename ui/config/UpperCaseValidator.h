// UpperCaseValidator: turns whatever is typed or pasted into a text box into upper case, for the
// address boxes of the configuration (the gateway compares addresses in upper case).
// User-interface thread only.
#pragma once

#include <QValidator>

class UpperCaseValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};
