/*
 * Checks how MailboxServer::parse turns a server string into a host, port, SSL mode and
 * certificate-check flag, and how domainMarker picks a domain suffix from the configuration. The
 * parse cases sit in one table, and each row is traced by its text, so a failing row names its
 * input.
 */
#include <gtest/gtest.h>

#include "engine/config/ConfigRecord.h"
#include "engine/config/MailboxServer.h"

namespace {

struct ServerCase {
    const char* text;
    const char* host;
    int port;
    const char* sslMode;
    bool verify;
};

TEST(MailboxServer, SplitsHostPortAndSuffixes) {
    // The host is lowercased and the port defaults to 110. An empty port also gives 110, while a
    // non-numeric port or one of 99999 gives 0. In "/ssl/tls" the second, different mode stays in
    // the host, but a repeated "/ssl" is taken. In "a:995:12" only 995 is read.
    const ServerCase cases[] = {
        {"pop.example.com", "pop.example.com", 110, "", true},
        {"POP.Example.COM/SSL:995", "pop.example.com", 995, "SSL", true},
        {"pop.example.com/tls", "pop.example.com", 110, "TLS", true},
        {"pop.example.com:", "pop.example.com", 110, "", true},
        {"pop.example.com:x", "pop.example.com", 0, "", true},
        {"pop.example.com:99999", "pop.example.com", 0, "", true},
        {"pop.example.com/ssl/tls", "pop.example.com/tls", 110, "SSL", true},
        {"pop.example.com/ssl/ssl:2995", "pop.example.com", 2995, "SSL", true},
        {"pop.example.com/tls/novalidate-cert:1110", "pop.example.com", 1110, "TLS", false},
        {"pop.example.com/NoValidate-Cert/ssl", "pop.example.com", 110, "SSL", false},
        {"a:995:12", "a", 995, "", true},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.text);
        MailboxServer server = MailboxServer::parse(c.text);
        EXPECT_EQ(server.host, c.host);
        EXPECT_EQ(server.port, c.port);
        EXPECT_EQ(server.sslMode, c.sslMode);
        EXPECT_EQ(server.verifyCertificate, c.verify);
    }
}

TEST(MailboxServer, HostIsCutTo63Characters) {
    std::string text(80, 'h');
    EXPECT_EQ(MailboxServer::parse(text).host, std::string(63, 'h'));
}

// A mailbox with no recipient yields no marker. Otherwise the marker runs from the last '@', or
// failing that from '#'. Once the first distribution entry has a marker, it wins over the mailbox,
// and '@' is chosen before '#'. An entry with neither, such as "SALES", falls back to
// "@OFFICE.EXAMPLE" from the mailbox.
TEST(DomainMarker, ComesFromFirstListEntryThenMailboxRecipient) {
    auto config = std::make_unique<ConfigRecord>();
    MailboxEntry& mailbox = config->mailboxes[0];
    EXPECT_FALSE(domainMarker(*config, mailbox));

    mailbox.recipient.assign("BOSS#OFFICE");
    EXPECT_EQ(domainMarker(*config, mailbox), "#OFFICE");
    mailbox.recipient.assign("A@B@OFFICE.EXAMPLE");
    EXPECT_EQ(domainMarker(*config, mailbox), "@OFFICE.EXAMPLE");

    config->distribution[0].receivedEmail.assign("SALES#X@SHOP.EXAMPLE");
    EXPECT_EQ(domainMarker(*config, mailbox), "@SHOP.EXAMPLE");
    config->distribution[0].receivedEmail.assign("SALES#SHOP");
    EXPECT_EQ(domainMarker(*config, mailbox), "#SHOP");
    config->distribution[0].receivedEmail.assign("SALES");
    EXPECT_EQ(domainMarker(*config, mailbox), "@OFFICE.EXAMPLE");
}

}  // namespace
