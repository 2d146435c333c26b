/*
 * Drives the configuration dialog CConfigure and its mailbox and distribution editors through
 * their widgets, which are found by control ids or setting keys. Each test checks the rows the
 * dialog holds and the files a save writes into a temporary work folder. The handler for a modal
 * editor is set up with whenModal before the click that opens it. Answers to message boxes are set
 * on the Answerer before the action that asks, and the boxes shown are read back from it
 * afterwards. Where bytes matter, the expected rows are written by saveSettings into a second
 * folder and the two files are compared.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/config/AlertSettings.h"
#include "engine/config/ConfigFile.h"
#include "engine/config/Settings.h"
#include "testing/folders/SavedSettings.h"
#include "testing/folders/SignInExamples.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/common/CMessageBox.h"
#include "ui/config/CConfigure.h"
#include "ui/config/CGatewaySettingsForm.h"
#include "ui/config/CSignInBox.h"
#include "ui/config/CTabConnection.h"
#include "ui/config/CTabDistributionEdit.h"
#include "ui/config/CTabDistributionList.h"
#include "ui/config/CTabMailboxEdit.h"
#include "ui/config/CTabPop3Mailboxes.h"
#include "ui/config/ConfigureControlIds.h"
#include "ui/config/DistributionEditControlIds.h"
#include "ui/config/MailboxEditControlIds.h"

namespace {

using M = MailboxField;
using D = DistributionField;

// A row as the dialog's Add starts it, with the named cells changed.
ConfigDialogRows::MailboxRow newMailboxRow(
    std::initializer_list<std::pair<MailboxField, std::string>> cells) {
    // Starts from the same defaults the dialog's Add uses, so only the listed cells differ from a
    // freshly added row.
    ConfigDialogRows::MailboxRow row = ConfigDialogRows::MailboxRow::newRow();
    for (const auto& [field, text] : cells) row[field] = text;
    return row;
}

template <class Field>
int column(Field field) {
    // A list column's position is its field's index, so column(M::Password) is the password
    // field's column.
    return static_cast<int>(fieldIndex(field));
}

struct MailboxInput {
    QString server;
    QString recipient;
    // The mode combo is set by its label text; "Default" unless a test names another.
    QString mode = "Default";
};

class Configure : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }

    // `entries` are the dial-up entry names the dialog offers. The dialog is shown so that
    // visibility checks are meaningful.
    std::unique_ptr<CConfigure> open(std::vector<std::string> entries = {}) {
        auto dialog = std::make_unique<CConfigure>(work_.folder(), entries);
        dialog->show();
        return dialog;
    }

    // Adds a mailbox through the page's Add button and its editor.
    static void addMailbox(CConfigure& dialog, const MailboxInput& input) {
        // Set up before the Add click, since that click is what opens the editor.
        whenModal<CTabMailboxEdit>([input](CTabMailboxEdit* editor) {
            control<QLineEdit>(editor, MailboxEditIds::kServer)->setText(input.server);
            control<QLineEdit>(editor, MailboxEditIds::kRecipient)->setText(input.recipient);
            control<QComboBox>(editor, MailboxEditIds::kDistributionMode)
                ->setCurrentText(input.mode);
            editor->accept();
        });
        control<QPushButton>(dialog.mailboxPage(), MailboxPageIds::kAdd)->click();
    }

    static void addDistribution(CConfigure& dialog, const QString& received,
                                const QString& friendly, const QString& recipient) {
        whenModal<CTabDistributionEdit>([=](CTabDistributionEdit* editor) {
            control<QLineEdit>(editor, DistributionEditIds::kReceivedEmail)->setText(received);
            // The friendly name box is filled only after its check box is ticked, since unticked
            // it is disabled.
            if (!friendly.isEmpty()) {
                control<QCheckBox>(editor, DistributionEditIds::kCheckFriendlyName)
                    ->setChecked(true);
                control<QLineEdit>(editor, DistributionEditIds::kFriendlyName)->setText(friendly);
            }
            control<QLineEdit>(editor, DistributionEditIds::kRecipient)->setText(recipient);
            editor->accept();
        });
        // Clicking Add opens the editor whose handler was set up above.
        control<QPushButton>(dialog.distributionPage(), DistributionPageIds::kAdd)->click();
    }

    static std::vector<std::string> servers(const CConfigure& dialog) {
        std::vector<std::string> names;
        // Reads the dialog's rows rather than the tree widget, so order checks see the stored
        // order.
        for (const auto& row : dialog.rows().mailboxes) names.push_back(row[M::Server]);
        return names;
    }

    // Up, down, edit and remove act on the current item, so selecting a row means making it
    // current.
    static void select(CListPage* page, int row) {
        page->list()->setCurrentItem(page->list()->topLevelItem(row));
    }

    // Each test gets its own work folder; answers_ stays active for the whole test.
    TempWorkFolder work_;
    CMessageBox::Answerer answers_;
};

}  // namespace

TEST_F(Configure, ShowsThePagesAndTheDefaultsWithoutAFile) {
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), "VelquorinMail - Configuration");
    auto* tabs = control<QTabWidget>(dialog.get(), ConfigureIds::kTabs);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Connection");
    EXPECT_EQ(tabs->tabText(1), "Pop3 Mailboxes");
    EXPECT_EQ(tabs->tabText(2), "Distribution List");
    EXPECT_EQ(tabs->tabText(3), "Alerts");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(control<QPushButton>(dialog.get(), ConfigureIds::kSave)->text(), "&Save && Exit");
    EXPECT_EQ(control<QPushButton>(dialog.get(), ConfigureIds::kExit)->text(), "E&xit");

    ConfigDialogRows rows = dialog->rows();
    ConfigDialogRows defaults = ConfigDialogRows::fromSettings(Settings{});
    defaults.dialupEntry = "";  // "epage" is not among the (no) entries listed
    // Comparing records rather than rows checks exactly what a save would write.
    EXPECT_EQ(rows.toRecord(), defaults.toRecord());
    auto* page = dialog->connectionPage();
    EXPECT_EQ(control<QTimeEdit>(page, ConnectionPageIds::kCheckInterval)->time(), QTime(1, 0, 0));
    EXPECT_EQ(control<QTimeEdit>(page, ConnectionPageIds::kRetryInterval)->time(), QTime(0, 30, 0));

    auto* list = control<QTreeWidget>(dialog->mailboxPage(), MailboxPageIds::kList);
    // Passwords are held in the rows but their column is not shown.
    EXPECT_TRUE(list->isColumnHidden(column(M::Password)));
    EXPECT_EQ(list->headerItem()->text(column(M::DistributionMode)), "Use Dist. List");
    auto* distribution =
        control<QTreeWidget>(dialog->distributionPage(), DistributionPageIds::kList);
    EXPECT_EQ(distribution->headerItem()->text(column(D::ReceivedEmail)), "Recieved Email");
}

// Each Add puts the new row at the top, so adding pop1, pop2, pop3 gives pop3, pop2, pop1, and the
// record keeps that order.
TEST_F(Configure, MailboxesAddedInTurnAreStoredInReverseOrder) {
    auto dialog = open();
    for (const char* server : {"pop1.example", "pop2.example", "pop3.example"})
        addMailbox(*dialog, {server, "POSTMASTER"});
    EXPECT_EQ(servers(*dialog),
              (std::vector<std::string>{"pop3.example", "pop2.example", "pop1.example"}));

    // Save asks for confirmation first, so the answer is set before the click.
    answers_.answer(true);
    control<QPushButton>(dialog.get(), ConfigureIds::kSave)->click();
    EXPECT_FALSE(dialog->isVisible());
    ConfigRecord stored;
    ASSERT_TRUE(loadConfig(work_.folder(), stored));
    EXPECT_EQ(stored.mailbox(0).server.view(), "pop3.example");
    EXPECT_EQ(stored.mailbox(2).server.view(), "pop1.example");
    // A newly added mailbox is stored enabled and with delete-after-download on.
    EXPECT_EQ(stored.mailbox(0).enabled, 1);
    EXPECT_EQ(stored.mailbox(0).deleteAfterDownload, 1);
    // The record has more slots than rows; slot 3 is past the three added mailboxes and stays
    // empty.
    EXPECT_TRUE(stored.mailbox(3).server.empty());
}

TEST_F(Configure, UpAndDownStopAtTheEnds) {
    auto dialog = open();
    // Adding at the top turns c, b, a into a, b, c.
    for (const char* server : {"c", "b", "a"}) addMailbox(*dialog, {server, "R"});
    auto* page = dialog->mailboxPage();
    const std::vector<std::string> start{"a", "b", "c"};

    page->down();  // nothing selected yet
    EXPECT_EQ(servers(*dialog), start);
    select(page, 0);
    // Up at the first row and Down at the last both change nothing.
    page->up();
    EXPECT_EQ(servers(*dialog), start);
    select(page, 2);
    page->down();
    EXPECT_EQ(servers(*dialog), start);

    // Up from row 2 swaps it with row 1: a, b, c becomes a, c, b, and the selection follows the
    // moved row to 1.
    page->up();
    EXPECT_EQ(servers(*dialog), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(page->currentRow(), 1);
    page->up();
    EXPECT_EQ(servers(*dialog), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(page->currentRow(), 0);
    // All nine cells travel with the row.
    EXPECT_EQ(dialog->rows().mailboxes[0][M::Recipient], "R");
}

TEST_F(Configure, EditAndDeleteActOnTheSelectedRow) {
    auto dialog = open();
    for (const char* server : {"b", "a"}) addMailbox(*dialog, {server, "R"});
    auto* page = dialog->mailboxPage();

    // With no current row, edit opens nothing and remove asks nothing, so no message box is
    // recorded.
    page->edit();  // no current row: nothing opens
    page->remove();
    EXPECT_TRUE(answers_.shown().empty());

    select(page, 1);
    // Before the add the rows are a, b with b current; after it they are new, a, b, and b is still
    // current at index 2.
    addMailbox(*dialog, {"new", "R"});  // the selected row "b" moves down and stays current
    EXPECT_EQ(page->currentRow(), 2);

    answers_.answer(false);
    // Answering No to the question leaves all three rows.
    page->remove();
    ASSERT_EQ(answers_.shown().size(), 1u);
    EXPECT_EQ(answers_.shown()[0].caption, "Velquorin");
    EXPECT_EQ(answers_.shown()[0].text, "Delete pop3 mailbox?");
    EXPECT_EQ(servers(*dialog).size(), 3u);

    answers_.answer(true);
    // Removes the current row b, leaving new, a.
    page->remove();
    EXPECT_EQ(servers(*dialog), (std::vector<std::string>{"new", "a"}));
    answers_.answer(true);
    page->remove();  // no row is current after a delete
    EXPECT_EQ(servers(*dialog).size(), 2u);

    select(page, 0);
    // The editor opens on row 0 with its values filled in; OK writes them back into that row.
    whenModal<CTabMailboxEdit>([](CTabMailboxEdit* editor) {
        EXPECT_EQ(control<QLineEdit>(editor, MailboxEditIds::kServer)->text(), "new");
        control<QLineEdit>(editor, MailboxEditIds::kServer)->setText("renamed");
        control<QCheckBox>(editor, MailboxEditIds::kEnabled)->setChecked(false);
        editor->accept();
    });
    page->edit();
    EXPECT_EQ(dialog->rows().mailboxes[0][M::Server], "renamed");
    // An unticked Enabled box is stored as the text "No".
    EXPECT_EQ(dialog->rows().mailboxes[0][M::Enabled], "No");
}

TEST_F(Configure, MailboxEditorNeedsARecipient) {
    // A local Answerer records this test's boxes; its shown() list is the one checked below.
    CMessageBox::Answerer answers;
    // An empty or blank recipient is refused on OK: a message box, the editor still visible and no
    // Accepted result.
    for (const char* recipient : {"", "   "}) {
        CTabMailboxEdit editor(newMailboxRow({{M::Server, "pop"}, {M::Recipient, recipient}}));
        editor.show();
        editor.accept();
        EXPECT_TRUE(editor.isVisible());
        EXPECT_NE(editor.result(), QDialog::Accepted);
        ASSERT_FALSE(answers.shown().empty());
        EXPECT_EQ(answers.shown().back().text, "Recipient name is required");
        EXPECT_EQ(answers.shown().back().caption, "Velquorin");
    }
    CTabMailboxEdit editor(newMailboxRow({{M::Server, "pop"}, {M::Recipient, "  POSTMASTER "}}));
    editor.show();
    editor.accept();
    EXPECT_FALSE(editor.isVisible());
    // On accept the recipient is trimmed: "  POSTMASTER " is stored as "POSTMASTER".
    EXPECT_EQ(editor.row()[M::Recipient], "POSTMASTER");
}

TEST_F(Configure, AddressBoxesTakeUpperCase) {
    CTabMailboxEdit editor(ConfigDialogRows::MailboxRow::newRow());
    editor.show();
    QTest::keyClicks(control<QLineEdit>(&editor, MailboxEditIds::kRecipient), "joe@example.org");
    EXPECT_EQ(editor.row()[M::Recipient], "JOE@EXAMPLE.ORG");
    control<QLineEdit>(&editor, MailboxEditIds::kMaxSize)->clear();
    // The size box keeps only digits: typing "12ab3" leaves "123".
    QTest::keyClicks(control<QLineEdit>(&editor, MailboxEditIds::kMaxSize), "12ab3");
    EXPECT_EQ(editor.row()[M::MaxSize], "123");
}

// Each mode label maps to a stored number; a label the dialog does not know, "My own mode", is
// stored as 0, like Default.
TEST_F(Configure, DistributionModesAreStoredByLabel) {
    const struct {
        const char* label;
        std::uint32_t stored;
    } cases[] = {{"Default", 0},
                 {"Received Header", 1},
                 {"TO/CC/BCC Header", 2},
                 {"Received Header (Use List)", 3},
                 {"Second Received Header", 4},
                 {"Custom Field", 5},
                 {"My own mode", 0}};
    auto dialog = open();
    // The server is set to the label, so each record entry can be matched to its case.
    for (const auto& c : cases) addMailbox(*dialog, {c.label, "R", c.label});
    ConfigRecord record = dialog->rows().toRecord();
    const std::size_t count = std::size(cases);
    for (std::size_t i = 0; i < count; ++i) {
        // Adds go to the top, so cases[i] sits at slot count-1-i: with seven cases, the first
        // added ("Default") ends in slot 6.
        const MailboxEntry& entry = record.mailbox(count - 1 - i);
        EXPECT_EQ(entry.server.view(), cases[i].label);
        EXPECT_EQ(entry.distributionMode, cases[i].stored) << cases[i].label;
    }
}

TEST_F(Configure, FriendlyNameCountsOnlyWhileChecked) {
    // Opened on a row with a friendly name, the editor starts with the check box ticked.
    CTabDistributionEdit editor(
        {{D::ReceivedEmail, "A@X"}, {D::FriendlyName, "BOSS"}, {D::Recipient, "B@Y"}});
    editor.show();
    auto* check = control<QCheckBox>(&editor, DistributionEditIds::kCheckFriendlyName);
    auto* friendly = control<QLineEdit>(&editor, DistributionEditIds::kFriendlyName);
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(friendly->isEnabled());
    // Unticking disables the friendly name box, clears it and drops the FriendlyName cell from the
    // row.
    check->click();
    EXPECT_FALSE(friendly->isEnabled());
    EXPECT_EQ(friendly->text(), "");
    EXPECT_EQ(editor.row(), (ConfigDialogRows::DistributionRow{{D::ReceivedEmail, "A@X"},
                                                               {D::Recipient, "B@Y"}}));

    ConfigDialogRows rows;
    rows.distribution.push_back(editor.row());
    // Without a friendly name cell the record stores checkFriendlyName as 0.
    EXPECT_EQ(rows.toRecord().distributionEntry(0).checkFriendlyName, 0);

    // A fresh row has no friendly name, so its box starts disabled.
    CTabDistributionEdit fresh(ConfigDialogRows::DistributionRow::newRow());
    fresh.show();
    EXPECT_FALSE(control<QLineEdit>(&fresh, DistributionEditIds::kFriendlyName)->isEnabled());
}

TEST_F(Configure, LeavingTheReceivedAddressFillsAnEmptyRecipient) {
    const struct {
        const char* recipient;
        const char* expected;
    } cases[] = {{"", "SALES@EXAMPLE.ORG"}, {"   ", "SALES@EXAMPLE.ORG"}, {"ANNA", "ANNA"}};
    for (const auto& c : cases) {
        CTabDistributionEdit editor({{D::Recipient, c.recipient}});
        editor.show();
        auto* received = control<QLineEdit>(&editor, DistributionEditIds::kReceivedEmail);
        received->setText("sales@example.org");
        // A focus-out event is sent directly, so no window has to be active for this test.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(received, &out);
        EXPECT_EQ(editor.row()[D::Recipient], c.expected) << '"' << c.recipient << '"';
    }
}

TEST_F(Configure, TypingOverACopiedRecipientReplacesIt) {
    // However the recipient box is reached, the copied address is selected, so that the first
    // key typed replaces it.
    for (bool byMouse : {false, true}) {
        SCOPED_TRACE(byMouse ? "clicked" : "tabbed");
        CTabDistributionEdit editor(ConfigDialogRows::DistributionRow::newRow());
        editor.show();
        // This test moves real focus by key and mouse, so the window must be active first.
        QApplication::setActiveWindow(&editor);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
        auto* received = control<QLineEdit>(&editor, DistributionEditIds::kReceivedEmail);
        auto* recipient = control<QLineEdit>(&editor, DistributionEditIds::kRecipient);
        received->setFocus();
        QTest::keyClicks(received, "SALES@EXAMPLE.ORG");
        if (byMouse) {
            QTest::mouseClick(recipient, Qt::LeftButton, {}, recipient->rect().center());
        } else {
            QTest::keyClick(received, Qt::Key_Tab);
        }
        // waitFor polls until the recipient box has focus; the short wait lets pending events run
        // before typing, so "ANNA" replaces the copy instead of being added to it.
        ASSERT_TRUE(waitFor([&] { return recipient->hasFocus(); }));
        QTest::qWait(10);
        QTest::keyClicks(recipient, "ANNA");
        EXPECT_EQ(recipient->text().toStdString(), "ANNA");
    }
}

// Choosing LAN disables the three dial-up controls but keeps their text in the rows. Choosing
// dial-up again enables them.
TEST_F(Configure, LanDisablesTheDialupBoxesButKeepsTheirContents) {
    auto dialog = open({"Office"});
    auto* page = dialog->connectionPage();
    control<QLineEdit>(page, ConnectionPageIds::kDialupUser)->setText("joe");
    control<QLineEdit>(page, ConnectionPageIds::kDialupPassword)->setText("secret");
    control<QRadioButton>(page, ConnectionPageIds::kLan)->click();
    for (int id : {ConnectionPageIds::kDialupEntry, ConnectionPageIds::kDialupUser,
                   ConnectionPageIds::kDialupPassword})
        EXPECT_FALSE(control<QWidget>(page, id)->isEnabled()) << id;
    ConfigDialogRows rows = dialog->rows();
    EXPECT_EQ(rows.connection, ConnectionType::Lan);
    EXPECT_EQ(rows.dialupUser, "joe");
    EXPECT_EQ(rows.dialupPassword, "secret");
    control<QRadioButton>(page, ConnectionPageIds::kDialup)->click();
    EXPECT_TRUE(control<QLineEdit>(page, ConnectionPageIds::kDialupUser)->isEnabled());
}

// The stored entry "office" picks the first listed entry that starts with it ignoring case,
// "Office Line". The list is sorted without regard to case, which puts "home" first. When no entry
// matches, nothing is selected and the entry is stored empty.
TEST_F(Configure, StoredDialupEntryIsSelectedByPrefixOrDropped) {
    ConfigRecord record = ConfigRecord::defaults();
    record.dialupEntry.assign("office");
    ASSERT_TRUE(saveSettings(work_.folder(), record));
    {
        auto dialog = open({"Zeta", "Office Line", "home"});
        auto* entries =
            control<QComboBox>(dialog->connectionPage(), ConnectionPageIds::kDialupEntry);
        EXPECT_EQ(entries->itemText(0), "home");  // sorted
        EXPECT_EQ(entries->currentText(), "Office Line");
        EXPECT_EQ(dialog->rows().dialupEntry, "Office Line");
    }
    auto dialog = open({"home"});
    EXPECT_EQ(control<QComboBox>(dialog->connectionPage(), ConnectionPageIds::kDialupEntry)
                  ->currentIndex(),
              -1);
    EXPECT_EQ(dialog->rows().dialupEntry, "");
}

// The expected rows start from defaults and repeat each change made through the widgets.
// saveSettings writes them into a separate folder, and the two VLQRIN.CFG files must match byte
// for byte.
TEST_F(Configure, SaveWritesExactlyTheRecordOfTheRows) {
    auto dialog = open({"Office"});
    auto* page = dialog->connectionPage();
    control<QRadioButton>(page, ConnectionPageIds::kManualDialer)->click();
    control<QLineEdit>(page, ConnectionPageIds::kDialupUser)->setText("joe");
    control<QLineEdit>(page, ConnectionPageIds::kSmtpServer)->setText("mail.local:2525");
    control<QTimeEdit>(page, ConnectionPageIds::kRetryInterval)->setTime(QTime(0, 10, 5));
    addMailbox(*dialog, {"pop.example", "POSTMASTER", "Received Header"});
    addDistribution(*dialog, "SALES@EXAMPLE.ORG", "", "ANNA");

    // No keeps the dialog open and writes nothing.
    answers_.answer(false);
    // Answering No to "Save Configuration?" keeps the dialog open and writes no file.
    control<QPushButton>(dialog.get(), ConfigureIds::kSave)->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(fileExists(work_.file("VLQRIN.CFG")));
    EXPECT_EQ(answers_.shown().back().caption, "Save Message");
    EXPECT_EQ(answers_.shown().back().text, "Save Configuration?");

    answers_.answer(true);
    control<QPushButton>(dialog.get(), ConfigureIds::kSave)->click();
    EXPECT_FALSE(dialog->isVisible());
    // Yes closes the dialog with an Accepted result.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    ConfigDialogRows expected = ConfigDialogRows::fromSettings(Settings{});
    expected.connection = ConnectionType::ManualDialer;
    expected.dialupUser = "joe";
    expected.dialupEntry = "";  // the stored "epage" is not among the entries listed
    expected.smtpServer = "mail.local:2525";
    expected.retryInterval = ConfigTime::fromHms(0, 10, 5);
    expected.mailboxes.push_back(newMailboxRow({{M::Server, "pop.example"},
                                                {M::Recipient, "POSTMASTER"},
                                                {M::DistributionMode, "Received Header"}}));
    expected.distribution.push_back(
        {{D::ReceivedEmail, "SALES@EXAMPLE.ORG"}, {D::Recipient, "ANNA"}});
    // The reference goes into its own folder so it cannot overwrite the file under test.
    TempWorkFolder reference;
    ASSERT_TRUE(saveSettings(reference.folder(), expected.toRecord()));
    const std::string written = readBytes(work_.file("VLQRIN.CFG"));
    const std::string wanted = readBytes(reference.file("VLQRIN.CFG"));
    ASSERT_EQ(written.size(), wanted.size());
    // mismatch runs over `written` only, which is why the sizes are checked equal first. On
    // failure, the offset and 16 bytes from each file are printed.
    auto [differs, _] = std::mismatch(written.begin(), written.end(), wanted.begin());
    EXPECT_TRUE(differs == written.end())
        << "first difference at byte " << (differs - written.begin()) << ": "
        << written.substr(differs - written.begin(), 16) << " | "
        << wanted.substr(differs - written.begin(), 16);
}

// The work folder does not exist, so the save fails after Yes. A second box, not a question,
// reports it, and its details name each file that was not written.
TEST_F(Configure, AFailedSaveKeepsTheDialogOpen) {
    auto dialog = std::make_unique<CConfigure>(WorkFolder(work_.file("missing/folder")),
                                               std::vector<std::string>{});
    dialog->show();
    answers_.answer(true);
    dialog->saveAndExit();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(answers_.shown().size(), 2u);
    EXPECT_EQ(answers_.shown()[1].text, "Unable to Save Configuration?");
    EXPECT_FALSE(answers_.shown()[1].question);
    // The details say what failed and that no file was written.
    EXPECT_TRUE(answers_.shown()[1].details.contains(
        "written: none; not written: mailboxes.json, gateway.json, VLQRIN.CFG"))
        << answers_.shown()[1].details.toStdString();
}

// Escape and close() do not close the dialog; only Save and Exit do. Exit asks first, and Yes
// discards the changes, leaving VLQRIN.CFG unchanged and writing no VLQRIN.BAK.
TEST_F(Configure, ExitDiscardsAndOnlyTheTwoButtonsClose) {
    ASSERT_TRUE(saveSettings(work_.folder(), ConfigRecord::defaults()));
    const std::string before = readBytes(work_.file("VLQRIN.CFG"));
    auto dialog = open();
    addMailbox(*dialog, {"pop.example", "R"});

    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());

    answers_.answer(false);
    control<QPushButton>(dialog.get(), ConfigureIds::kExit)->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(answers_.shown().back().text, "Your changes will be lost. Exit anyway?");

    answers_.answer(true);
    control<QPushButton>(dialog.get(), ConfigureIds::kExit)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(readBytes(work_.file("VLQRIN.CFG")), before);
    EXPECT_FALSE(fileExists(work_.file("VLQRIN.BAK")));
}

// Filling every distribution slot of the record gives 128 rows. Add then shows one box, not a
// question, and the row count stays 128.
TEST_F(Configure, ListsHoldAtMost128Rows) {
    ConfigRecord record = ConfigRecord::defaults();
    for (auto& entry : record.distribution) entry.receivedEmail.assign("A@B");
    ASSERT_TRUE(saveSettings(work_.folder(), record));
    auto dialog = open();
    EXPECT_EQ(dialog->rows().distribution.size(), 128u);
    control<QPushButton>(dialog->distributionPage(), DistributionPageIds::kAdd)
        ->click();  // no editor opens
    EXPECT_EQ(dialog->rows().distribution.size(), 128u);
    ASSERT_EQ(answers_.shown().size(), 1u);
    EXPECT_FALSE(answers_.shown()[0].question);
}

// The first tab is switched to the mailbox page so its buttons are the visible ones.
TEST_F(Configure, EnterClicksOnlyTheDialogButtonsAndTheVisiblePagesAddEditDelete) {
    auto dialog = open();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    auto* tabs = control<QTabWidget>(dialog.get(), ConfigureIds::kTabs);
    tabs->setCurrentIndex(1);
    addMailbox(*dialog, {"a", "R"});
    addMailbox(*dialog, {"b", "R"});
    auto* page = dialog->mailboxPage();
    select(page, 1);

    // Down is not one of them: Enter moves the focus on instead of clicking it.
    auto* down = control<QPushButton>(page, MailboxPageIds::kDown);
    down->setFocus();
    // Return on Down moves focus on without clicking, so b and a keep their order.
    QTest::keyClick(down, Qt::Key_Return);
    EXPECT_EQ(servers(*dialog), (std::vector<std::string>{"b", "a"}));
    EXPECT_NE(dialog->focusWidget(), down);

    // Delete is.
    answers_.answer(true);
    auto* remove = control<QPushButton>(page, MailboxPageIds::kDelete);
    remove->setFocus();
    // Return on Delete clicks it, and the Yes set above removes the current row a.
    QTest::keyClick(remove, Qt::Key_Return);
    EXPECT_EQ(servers(*dialog), (std::vector<std::string>{"b"}));

    // On a text box Enter only moves the focus.
    tabs->setCurrentIndex(0);
    auto* user = control<QLineEdit>(dialog->connectionPage(), ConnectionPageIds::kDialupUser);
    user->setFocus();
    // On a text box Return moves focus and does not close the dialog.
    QTest::keyClick(user, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->focusWidget(), user);

    answers_.answer(true);
    auto* exitButton = control<QPushButton>(dialog.get(), ConfigureIds::kExit);
    exitButton->setFocus();
    // The keypad Enter key clicks Exit like Return does, and the Yes set above lets it close the
    // dialog.
    QTest::keyClick(exitButton, Qt::Key_Enter);
    EXPECT_FALSE(dialog->isVisible());
}

namespace {

using S = MailboxSetting;

// The sign-in boxes of an editor by setting, in table order after the method.
constexpr MailboxSetting kSignInBoxes[] = {S::ClientId, S::ClientSecret, S::Tenant, S::AuthorizeUrl,
                                           S::TokenUrl, S::DeviceUrl,    S::Scope};

// A setting's key from its table row is also the object name of its control in the editor, which
// control() looks up.
std::string_view keyOf(MailboxSetting setting) {
    return settingRow(setting).info.key;
}

}  // namespace

// A record and its sign-in examples are saved together; row 0 uses a password and rows 1 to 4 take
// the example entries in order. The sign-in method column comes after all the mailbox field
// columns and is shown; a setting's column is that column plus the setting's index, and the client
// secret's is hidden.
TEST_F(Configure, EachSignInMethodShowsInTheEditorAndIsSavedBesideTheConfiguration) {
    ASSERT_TRUE(saveSettings(work_.folder(), *signInExampleRecord(), signInExamples()));
    auto dialog = open();
    auto* list = control<QTreeWidget>(dialog->mailboxPage(), MailboxPageIds::kList);
    const int methodColumn = static_cast<int>(kMailboxFields.size());
    EXPECT_EQ(list->headerItem()->text(methodColumn), "Sign-in");
    EXPECT_FALSE(list->isColumnHidden(methodColumn));
    EXPECT_TRUE(list->isColumnHidden(methodColumn + static_cast<int>(S::ClientSecret)));
    EXPECT_EQ(list->topLevelItem(0)->text(methodColumn), "Password");
    EXPECT_EQ(list->topLevelItem(1)->text(methodColumn), "Microsoft 365 / Outlook.com");

    // Each row's editor shows its settings, and OK gives them back unchanged.
    const MailboxSettingsList examples = signInExamples();
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        // A password row has default sign-in settings.
        const SignInSettings expected =
            row == 0 ? SignInSettings{} : examples.entries()[row - 1].second.signIn;
        select(dialog->mailboxPage(), row);
        whenModal<CTabMailboxEdit>([&](CTabMailboxEdit* editor) {
            auto* method = control<QComboBox>(editor, keyOf(S::SignIn));
            EXPECT_EQ(method->currentText().toStdString(), signInMethodLabel(expected.method));
            auto* tenant = control<QLineEdit>(editor, keyOf(S::Tenant));
            // The tenant box is shown only for Microsoft methods and the client id box only for
            // OAuth2 methods.
            EXPECT_EQ(tenant->isVisible(), isMicrosoft(expected.method));
            EXPECT_EQ(control<QLineEdit>(editor, keyOf(S::ClientId))->isVisible(),
                      usesOAuth2(expected.method));
            EXPECT_EQ(control<QLineEdit>(editor, keyOf(S::ClientId))->text().toStdString(),
                      expected.clientId);
            EXPECT_EQ(editor->signInBox()->settings(), expected);
            editor->accept();
        });
        dialog->mailboxPage()->edit();
    }
    // OK with nothing changed gives back exactly the example settings.
    EXPECT_EQ(dialog->rows().toSettings().mailboxes, examples);

    answers_.answer(true);
    control<QPushButton>(dialog.get(), ConfigureIds::kSave)->click();
    ASSERT_FALSE(dialog->isVisible());
    MailboxSettingsList saved;
    ASSERT_TRUE(Settings::loadMailboxes(work_.folder(), saved));
    EXPECT_EQ(saved, examples);
}

// The first open-and-save produces the dialog's own bytes, which may differ from saveSettings's.
// After only a sign-in change, VLQRIN.CFG must keep those bytes, and the change goes into the
// mailbox settings beside it, keyed by server and user.
TEST_F(Configure, ChangingOnlyASignInLeavesVlqrinCfgByteForByte) {
    ASSERT_TRUE(saveSettings(work_.folder(), *signInExampleRecord()));
    {
        auto first = open();
        answers_.answer(true);
        first->saveAndExit();  // the dialog's own bytes of this configuration
    }
    const std::string config = readBytes(work_.file("VLQRIN.CFG"));
    auto dialog = open();
    select(dialog->mailboxPage(), 0);  // a password mailbox until now
    whenModal<CTabMailboxEdit>([](CTabMailboxEdit* editor) {
        control<QComboBox>(editor, keyOf(S::SignIn))->setCurrentText("Google");
        control<QLineEdit>(editor, keyOf(S::ClientId))->setText("id.apps");
        editor->accept();
    });
    dialog->mailboxPage()->edit();
    answers_.answer(true);
    dialog->saveAndExit();
    EXPECT_EQ(readBytes(work_.file("VLQRIN.CFG")), config);
    MailboxSettingsList saved;
    ASSERT_TRUE(Settings::loadMailboxes(work_.folder(), saved));
    EXPECT_EQ(saved.find({"pop.example.net", "alice"}).signIn.clientId, "id.apps");
    EXPECT_EQ(saved.find({"pop.example.net", "alice"}).signIn.method, SignInMethod::OAuth2Google);
}

TEST_F(Configure, SignInBoxFollowsTheMethodAndKeepsItsButtonForTheTokenEngine) {
    CTabMailboxEdit editor(newMailboxRow({{M::Server, "pop.gmail.com:995/ssl"},
                                          {M::Mailbox, "office@example.com"},
                                          {M::Recipient, "R"}}));
    editor.show();
    // The method combo is found by its setting key and lists five methods in this order.
    auto* method = control<QComboBox>(&editor, keyOf(S::SignIn));
    QStringList labels;
    for (int i = 0; i < method->count(); ++i) labels << method->itemText(i);
    EXPECT_EQ(labels, (QStringList{"Password", "Microsoft 365 / Outlook.com", "Google",
                                   "Custom OAuth2", "Microsoft app-only"}));
    EXPECT_NE(control<QLabel>(&editor, MailboxEditIds::kSignInNote)
                  ->text()
                  .indexOf("Gmail app password is simply a password"),
              -1);
    auto* button = control<QPushButton>(&editor, MailboxEditIds::kSignInButton);
    // With Password chosen, every sign-in box and the sign-in button are hidden.
    for (MailboxSetting setting : kSignInBoxes)
        EXPECT_FALSE(control<QLineEdit>(&editor, keyOf(setting))->isVisible()) << keyOf(setting);
    EXPECT_FALSE(button->isVisible());

    method->setCurrentText("Custom OAuth2");
    // Custom OAuth2 shows every sign-in box except Tenant.
    for (MailboxSetting setting : kSignInBoxes)
        EXPECT_EQ(control<QLineEdit>(&editor, keyOf(setting))->isVisible(), setting != S::Tenant)
            << keyOf(setting);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());  // nothing can run a sign-in yet

    // A custom provider needs its endpoints: OK says which box is missing.
    control<QLineEdit>(&editor, keyOf(S::ClientId))->setText("gateway");
    // With only a client id filled, OK is refused; the message names the Authorize URL box and the
    // editor stays open.
    editor.accept();
    EXPECT_TRUE(editor.isVisible());
    ASSERT_FALSE(answers_.shown().empty());
    EXPECT_EQ(answers_.shown().back().text,
              "Authorize URL: a custom OAuth2 sign-in needs the authorize endpoint (browser "
              "sign-in) or the device code endpoint");

    // The hook: a host that can sign in connects the request and reports back.
    std::vector<std::string> requests;
    // The request carries the server, the mailbox and the current sign-in settings; the button is
    // enabled only after setSignInAvailable(true).
    QObject::connect(
        &editor, &CTabMailboxEdit::signInRequested,
        [&](const std::string& server, const std::string& mailbox, const SignInSettings& settings) {
            requests.push_back(server + " " + mailbox + " " + settings.clientId);
        });
    editor.signInBox()->setSignInAvailable(true);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(requests,
              (std::vector<std::string>{"pop.gmail.com:995/ssl office@example.com gateway"}));
    // The status label shows the reported text unchanged.
    editor.signInBox()->showSignInResult("Signed in as office@example.com, renewed automatically");
    EXPECT_EQ(control<QLabel>(&editor, MailboxEditIds::kSignInStatus)->text(),
              "Signed in as office@example.com, renewed automatically");

    // Back to the password: what was typed for OAuth2 is not kept.
    method->setCurrentText("Password");
    EXPECT_FALSE(button->isVisible());
    // Switching back to Password resets the settings to their defaults, and OK is then accepted.
    EXPECT_EQ(editor.settings(), MailboxSettings{});
    editor.accept();
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(Configure, DamagedMailboxSettingsAreNamedWhenTheDialogOpens) {
    // A truncated mailboxes.json is reported in one box, naming the file, when the dialog opens.
    writeBytes(work_.file("mailboxes.json"), "{\"format\": 1,");
    auto dialog = open();
    ASSERT_EQ(answers_.shown().size(), 1u);
    EXPECT_NE(answers_.shown()[0].text.indexOf(
                  "The settings beside the configuration cannot be read: Corruption: " +
                  QString::fromStdString(work_.file("mailboxes.json"))),
              -1)
        << answers_.shown()[0].text.toStdString();
    // Opening the dialog leaves the damaged file as it was.
    EXPECT_EQ(readBytes(work_.file("mailboxes.json")), "{\"format\": 1,");
}

TEST_F(Configure, AlertsAreEditedOnTheirOwnPageAndKeptBesideTheConfiguration) {
    {
        auto dialog = open();
        // The alerts page is found by its name, and its controls by their setting keys.
        auto* page = dialog->settingsPage("alerts");
        ASSERT_NE(page, nullptr);
        control<QLineEdit>(page, "postmaster")->setText("no at sign");
        answers_.answer(true);
        control<QPushButton>(dialog.get(), ConfigureIds::kSave)->click();
        // A postmaster without an at sign is refused at save: the dialog stays open and the
        // message gives an example address.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(answers_.shown().back().text,
                  "Postmaster: must be a mail address such as postmaster@office.example");

        control<QLineEdit>(page, "postmaster")->setText("admin@office.example");
        control<QSpinBox>(page, "failures_in_a_row")->setValue(5);
        control<QSpinBox>(page, "rcv_wait_minutes")->setValue(0);
        control<QCheckBox>(page, "failed_mail")->setChecked(false);
        control<QPushButton>(dialog.get(), ConfigureIds::kSave)->click();
        EXPECT_FALSE(dialog->isVisible());
    }
    GatewaySettings gateway;
    // The alert values are stored with the gateway settings, not in VLQRIN.CFG.
    ASSERT_TRUE(Settings::loadGateway(work_.folder(), gateway).ok());
    const AlertSettings& stored = gateway.alerts;
    AlertSettings expected;
    expected.postmaster = "admin@office.example";
    expected.failuresInARow = 5;
    expected.rcvWaitMinutes = 0;
    expected.failedMail = false;
    EXPECT_TRUE(stored == expected);
    // The configuration record is the dialog's as ever: the alerts are not in it.
    TempWorkFolder reference;
    // A reference written from a fresh dialog's rows matches the saved VLQRIN.CFG, so saving the
    // alerts did not change the record's bytes.
    ASSERT_TRUE(saveSettings(reference.folder(), open()->rows().toRecord()));
    EXPECT_EQ(readBytes(work_.file("VLQRIN.CFG")), readBytes(reference.file("VLQRIN.CFG")));

    auto reopened = open();
    EXPECT_EQ(control<QLineEdit>(reopened->settingsPage("alerts"), "postmaster")->text(),
              "admin@office.example");
    // A wait of 0 minutes is shown as "off".
    EXPECT_EQ(control<QSpinBox>(reopened->settingsPage("alerts"), "rcv_wait_minutes")->text(),
              "off");
}

// The default CA file is on the Connection page, a mailbox's own in its editor; both are saved
// beside an unchanged VLQRIN.CFG, and a file that cannot serve is refused where typed.
TEST_F(Configure, CaFilesAreEditedOnTheirPagesCheckedAndSavedBesideTheConfiguration) {
    // A small PEM text stands in for each CA file.
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    writeBytes(work_.file("office.pem"), pem);
    writeBytes(work_.file("provider.pem"), pem);
    GatewaySettings stored;
    stored.caFile = work_.file("office.pem");
    ASSERT_TRUE(saveSettings(work_.folder(), ConfigRecord::defaults(), {}, stored));
    // Only the side files stay, so the dialog opens with a default record and the CA file from the
    // gateway settings.
    std::filesystem::remove(work_.file("VLQRIN.CFG"));
    auto dialog = open();
    auto* defaultBox = control<QLineEdit>(dialog->connectionPage(), "ca_file");
    EXPECT_EQ(defaultBox->text().toStdString(), stored.caFile);

    whenModal<CTabMailboxEdit>([&](CTabMailboxEdit* editor) {
        control<QLineEdit>(editor, MailboxEditIds::kServer)->setText("pop.example.com/ssl:995");
        control<QLineEdit>(editor, MailboxEditIds::kRecipient)->setText("R");
        auto* caFile = control<QLineEdit>(editor, "ca_file");
        // A path that cannot be read is refused on OK; the message gives the reason, and the
        // editor stays open until the path is a readable file.
        caFile->setText("/nonexistent/provider.pem");
        editor->accept();
        ASSERT_FALSE(answers_.shown().empty());
        EXPECT_EQ(answers_.shown().back().text.toStdString(),
                  "CA file: cannot read /nonexistent/provider.pem: No such file or directory");
        EXPECT_TRUE(editor->isVisible());
        caFile->setText(QString::fromStdString(work_.file("provider.pem")));
        editor->accept();
    });
    control<QPushButton>(dialog->mailboxPage(), MailboxPageIds::kAdd)->click();

    // A relative default CA path is refused at save before anything is written, which is why
    // VLQRIN.CFG must still be absent.
    defaultBox->setText("relative.pem");
    dialog->saveAndExit();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(fileExists(work_.file("VLQRIN.CFG")));
    EXPECT_EQ(answers_.shown().back().text.toStdString(),
              "CA file for the mailboxes: must be an absolute path (starting with /)");

    defaultBox->setText(QString::fromStdString(stored.caFile));
    answers_.answer(true);
    dialog->saveAndExit();
    ASSERT_FALSE(dialog->isVisible());
    Settings saved;
    ASSERT_TRUE(saved.load(work_.folder()).ok());
    EXPECT_EQ(saved.gateway.caFile, stored.caFile);
    // The mailbox's CA file is found by its server and an empty user, since no user was entered.
    EXPECT_EQ(saved.mailboxes.find({"pop.example.com/ssl:995", ""}).caFile,
              work_.file("provider.pem"));
}
