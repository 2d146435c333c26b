/*
 * Starts the peer servers once, before any test, and ends them after the last one. SetUp builds a
 * PeerServers on the heap and starts the CA, Dovecot, smtp-sink and the two recorders in that
 * order, each in its own subfolder. TearDown keeps the folders when any test failed, then deletes
 * the object. Peers() dereferences the shared pointer, so it may only be called while tests run.
 */
#include "tests/peers/PeerEnvironment.h"

#include <gtest/gtest.h>

namespace {

PeerServers* servers = nullptr;

class PeerEnvironment : public testing::Environment {
public:
    void SetUp() override {
        servers = new PeerServers;
        PeerServers& p = *servers;
        ASSERT_FALSE(p.folder.Path().empty()) << "cannot make a folder under /tmp";
        // The CA comes first because Dovecot is started with it and the TLS recorder points to it.
        ASSERT_TRUE(p.authority.Create(p.folder.Sub("ca"))) << p.authority.Error();
        ASSERT_TRUE(p.dovecot.Start(p.folder.Sub("dovecot"), p.authority)) << p.dovecot.Error();
        ASSERT_TRUE(p.sink.Start(p.folder.Sub("sink"))) << p.sink.Error();
        SmtpRecorderOptions plain;
        plain.refuseRecipients = {kRefusedRecipient};
        plain.tempfailRecipients = {kTempfailRecipient};
        plain.dropAtRecipients = {kDropRecipient};
        ASSERT_TRUE(p.recorder.Start(p.folder.Sub("recorder"), plain)) << p.recorder.Error();
        SmtpRecorderOptions secure;
        secure.authority = &p.authority;
        secure.user = kSmtpUser;
        secure.password = kSmtpPassword;
        ASSERT_TRUE(p.tlsRecorder.Start(p.folder.Sub("tls-recorder"), secure))
            << p.tlsRecorder.Error();
    }

    void TearDown() override {
        if (servers != nullptr && testing::UnitTest::GetInstance()->Failed()) {
            servers->folder.Keep();
            std::printf("peer server folders kept in %s\n", servers->folder.Path().c_str());
        }
        delete servers;  // stops and waits for every server
        servers = nullptr;
    }
};

// Registering through a namespace-scope initialiser makes GoogleTest run this environment without
// a custom main.
const testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new PeerEnvironment);

}  // namespace

PeerServers& Peers() {
    return *servers;
}
