// Parses every message of the real-world corpora (scripts/fetch-corpora.sh) with our message
// model and compares what the gateway reads from it with Python's email package.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "message/VqBody.h"
#include "message/VqBodyPart.h"
#include "message/VqEntity.h"
#include "message/VqField.h"
#include "message/VqHeaders.h"
#include "message/VqMessage.h"
#include "message/VqString.h"
#include "testing/corpus/CorpusSet.h"
#include "tests/corpus/AllowedDifferences.h"
#include "tests/corpus/CorpusComparison.h"
#include "tests/corpus/OurFacts.h"
#include "tests/corpus/PythonReference.h"

namespace {

constexpr int kShownPerField = 30;

std::string Std(const VqString& s) {
    return std::string(s.data(), s.length());
}

// The corpus is read once for all tests of the suite.
class Corpus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = CorpusSet::Root(VQ_SOURCE_DIR);
        CorpusSet::Load(root_, messages_, error_);
    }
    static void TearDownTestSuite() { messages_.clear(); }
    void SetUp() override { ASSERT_TRUE(error_.empty()) << error_; }

    static inline std::string root_;
    static inline std::vector<CorpusMessage> messages_;
    static inline std::string error_;
};

// What is wrong with how an entity was cut, or empty: its text must be its header text, at most
// one line break and its body text; the fields must add up to the header text; the preamble,
// body parts and epilogue of a multipart, and an embedded message, must be bytes of the body in
// order, each cut the same way in turn.
std::string SplitFault(VqEntity& entity) {
    const std::string text = Std(entity.AsString());
    const std::string headerText = Std(entity.Headers().AsString());
    const std::string bodyText = Std(entity.Body().AsString());
    if (!text.starts_with(headerText) || !text.ends_with(bodyText) ||
        headerText.size() + bodyText.size() > text.size())
        return "header " + std::to_string(headerText.size()) + " + body " +
               std::to_string(bodyText.size()) + " bytes are not the " +
               std::to_string(text.size()) + " bytes of the text";
    const std::string gap =
        text.substr(headerText.size(), text.size() - headerText.size() - bodyText.size());
    if (!gap.empty() && gap != "\n" && gap != "\r\n")
        return std::to_string(gap.size()) + " bytes lost between header and body";
    std::string fields;
    for (int i = 0; i < entity.Headers().NumFields(); ++i)
        fields += Std(entity.Headers().FieldAt(i).AsString());
    if (fields != headerText) return "the fields do not add up to the header text";

    const VqBody& body = entity.Body();
    size_t pos = 0;
    auto nextInBody = [&](const std::string& piece) {
        const size_t at = bodyText.find(piece, pos);
        if (at == std::string::npos) return false;
        pos = at + piece.size();
        return true;
    };
    if (!nextInBody(Std(body.Preamble()))) return "preamble not in the body";
    for (int i = 0; i < body.NumBodyParts(); ++i) {
        VqBodyPart& part = body.BodyPartAt(i);
        if (!nextInBody(Std(part.AsString())))
            return "body part " + std::to_string(i) + " not in the body";
        if (const std::string fault = SplitFault(part); !fault.empty())
            return "body part " + std::to_string(i) + ": " + fault;
    }
    if (!nextInBody(Std(body.Epilogue()))) return "epilogue not in the body";
    if (VqMessage* embedded = body.Message()) {
        if (Std(embedded->AsString()) != bodyText) return "embedded message is not the body";
        if (const std::string fault = SplitFault(*embedded); !fault.empty())
            return "embedded message: " + fault;
    }
    return {};
}

// Every message parses, and cutting it into header fields, body, body parts and embedded
// messages loses and invents no byte.
TEST_F(Corpus, EveryMessageSplitsIntoHeaderFieldsAndBodyWithoutLosingBytes) {
    int faults = 0, parts = 0;
    for (const CorpusMessage& m : messages_) {
        VqMessage message(VqString(m.text.data(), static_cast<VqString::size_type>(m.text.size())),
                          nullptr);
        message.Parse();
        parts += message.Body().NumBodyParts();
        if (const std::string fault = SplitFault(message); !fault.empty() && ++faults <= 20)
            ADD_FAILURE() << m.name << ": " << fault;
    }
    EXPECT_EQ(faults, 0);
    EXPECT_GT(messages_.size(), 8000u);
    EXPECT_GT(parts, 1000) << "the corpus has many multipart messages";
}

// Where both parsers should agree they do, except for the differences that our rules make on
// purpose (AllowedDifferences); every other difference is printed and fails the test.
TEST_F(Corpus, AgreesWithPythonEmailPackageExceptWhereOurRulesDiffer) {
    std::vector<std::string> names;
    for (const CorpusMessage& m : messages_) names.push_back(m.name);
    std::map<std::string, MessageFacts> python;
    std::string error;
    ASSERT_TRUE(PythonReference::Run(
        VQ_PYTHON, std::string(VQ_SOURCE_DIR) + "/tests/corpus/python_reference.py", root_, names,
        VQ_CORPUS_WORK_DIR, python, error))
        << error;
    ASSERT_EQ(python.size(), messages_.size());

    std::map<std::string, int> allowed;
    std::map<std::string, int> unexplainedByField;
    std::ostringstream report;
    int unexplained = 0, compared = 0;
    for (const CorpusMessage& m : messages_) {
        const MessageFacts ours = OurFacts::FromText(m.text);
        const MessageFacts& theirs = python.at(m.name);
        compared += static_cast<int>(ours.from.size() + ours.to.size() + ours.cc.size() +
                                     ours.receivedFor.size()) +
                    ours.hasMessageId + ours.hasDate;
        for (const FieldDifference& d : CorpusComparison::Compare(m.name, ours, theirs)) {
            if (const AllowedDifferences::Rule* rule = AllowedDifferences::Explain(d)) {
                ++allowed[rule->reason];
                continue;
            }
            ++unexplained;
            // A few of each field, so that one widespread fault does not hide the others.
            if (++unexplainedByField[d.field] <= kShownPerField)
                report << d.file << ": " << d.field
                       << "\n    input:  " << CorpusComparison::Printable(d.input)
                       << "\n    ours:   " << d.ours << "\n    python: " << d.python << "\n";
        }
    }
    std::ostringstream summary;
    summary << messages_.size() << " messages, " << compared << " values compared\n";
    for (const auto& [reason, count] : allowed)
        summary << "  allowed " << count << ": " << reason << "\n";
    for (const auto& [field, count] : unexplainedByField)
        summary << "  UNEXPLAINED " << count << ": " << field << "\n";
    std::printf("%s", summary.str().c_str());
    EXPECT_EQ(unexplained, 0) << report.str() << summary.str();
}

}  // namespace
