// CMessageBox: the questions and notices of the windows, with a seam that lets tests answer them.
//
// ask() shows a Yes/No question with No as the default and returns true for Yes; notice() shows
// a text with an OK button, and the details behind a "Show Details..." button when there are any. A
// test installs an Answerer: every box then goes to it instead of the screen (and is recorded
// there). User-interface thread only.
#pragma once

#include <QString>
#include <deque>
#include <vector>

class QWidget;

class CMessageBox {
public:
    static bool ask(QWidget* parent, const QString& caption, const QString& text);
    static void notice(QWidget* parent, const QString& caption, const QString& text,
                       const QString& details = {});

    // While one exists, boxes are answered from its queue (No when it runs dry) and recorded.
    class Answerer {
    public:
        Answerer();
        ~Answerer();
        Answerer(const Answerer&) = delete;
        Answerer& operator=(const Answerer&) = delete;

        void answer(bool yes) { answers_.push_back(yes); }
        struct Box {
            QString caption;
            QString text;
            bool question;
            QString details;
        };
        const std::vector<Box>& shown() const { return shown_; }
        void clearShown() { shown_.clear(); }

    private:
        friend class CMessageBox;
        std::deque<bool> answers_;
        std::vector<Box> shown_;
    };
};
