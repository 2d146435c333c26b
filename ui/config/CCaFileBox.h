// CCaFileBox: the CA file setting in the configuration dialog (TrustField.h): a text box for the
// file's path and a "Browse..." button that picks it. Used by the mailbox editor (a mailbox's own)
// and the connection page (the default of every mailbox). User-interface thread only.
#pragma once

#include <QWidget>
#include <optional>

class QLineEdit;

class CCaFileBox : public QWidget {
    Q_OBJECT
public:
    // `id` names the text box (its object name), for the widget tests.
    CCaFileBox(int id, QWidget* parent = nullptr);

    QString path() const;
    void setPath(const QString& path);
    QLineEdit* edit() const { return edit_; }

    // What is wrong with the file named (CaFileCheck.h), as the notice to show; nothing when it is
    // empty or usable.
    std::optional<QString> fault() const;

private slots:
    void browse();

private:
    QLineEdit* edit_ = nullptr;
};
