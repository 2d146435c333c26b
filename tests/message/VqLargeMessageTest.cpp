#include "message/VqBody.h"
#include "message/VqBodyPart.h"
#include "message/VqHeaders.h"
#include "message/VqMailboxList.h"
#include "message/VqMessage.h"
#include "message/VqStamp.h"

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"

namespace {

// A 10 MB message with 10,000 header lines and 1,000 body parts: parsing must stay linear
// (this test asserts the structure only; timing is measured by the benchmarks).
TEST(VqMessage, ParsesATenMegabyteMessage) {
    std::string text = "From: Sender Name <sender@example.com>\nTo: a@b, c@d\n";
    for (int i = 0; i < 10000; ++i)
        text += "Received: from relay" + std::to_string(i) +
                ".example.com by mx.example.com with SMTP id " + std::to_string(i) +
                " for <user@example.com>; Tue, 3 Feb 2009 10:11:12 +0100\n";
    text += "Content-Type: multipart/mixed; boundary=\"=_part\"\n\n";
    const std::string line(76, 'x');
    while (text.size() < 10'000'000 - 1000 * 9000) {
        text += line;
        text += '\n';
    }
    for (int p = 0; p < 1000; ++p) {
        text += "--=_part\nContent-Type: text/plain\n\n";
        for (int l = 0; l < 115; ++l) {
            text += line;
            text += '\n';
        }
    }
    text += "--=_part--\n";
    ASSERT_GE(text.size(), 9'000'000u);

    VqMessage m(VqString(text.data(), static_cast<VqString::size_type>(text.size())));
    m.Parse();
    EXPECT_EQ(m.Headers().NumFields(), 10003);
    EXPECT_FALSE(m.Headers().HasCc());
    EXPECT_EQ(m.Headers().NumReceived(), 10000);
    m.Headers().Cc();  // creates a field: the block is modified, reading stays linear
    std::size_t forBytes = 0;
    for (int n = 1; n <= m.Headers().NumReceived(); ++n)
        forBytes += m.Headers().ReceivedAt(n).For().length();
    EXPECT_EQ(forBytes, 10000u * 18);
    EXPECT_EQ(S(m.Headers().From().MailboxAt(0).Domain()), "example.com");
    EXPECT_EQ(m.Body().NumBodyParts(), 1000);
    EXPECT_EQ(S(m.Body().BodyPartAt(999).Body().AsString()).size(), 115u * 77 - 1);
}

}  // namespace
