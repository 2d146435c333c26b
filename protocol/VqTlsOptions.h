// How a protocol client checks the server's certificate when it starts TLS. A plain value; set on
// a client before Open by the thread that owns the client.
#pragma once

#include <string>

struct VqTlsOptions {
    // Verify the certificate chain against the trust store and the host name. Turned off only for
    // servers with self-signed certificates (the mailbox asks for it with "/novalidate-cert").
    bool verifyPeer = true;
    // PEM file of authorities trusted besides the system's trust store (an office's own CA);
    // empty: the system's alone. A file that cannot be loaded fails the handshake.
    std::string caFile;
    // Name the certificate must carry; empty means the server name given to Open. It is also sent
    // as SNI unless it is an IPv4 address.
    std::string verifyHostName;
};
