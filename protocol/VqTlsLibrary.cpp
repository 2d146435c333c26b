/*
 * Registers one custom OpenSSL BIO method, once per process, whose read and write callbacks go
 * straight to a socket without blocking and wait through the client's VqTransferTimer.
 * newSocketBio attaches a heap-allocated state to each BIO made from it. That state carries the fd
 * and pointers into the owning client, so the client's error slot, timer and first-byte buffer are
 * updated directly from inside OpenSSL's calls. The destroy callback frees the state together with
 * the BIO.
 */
#include "protocol/VqTlsLibrary.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace {

// Per-BIO state: only fd is held by value; the three pointers belong to the client and are never
// freed here.
struct SocketBioState {
    int fd;
    int* lastErrno;
    VqTransferTimer* timer;
    std::string* firstBytes;
};

// Written only inside the call_once of initialise, so a read after initialise returned sees the
// finished method.
BIO_METHOD* socketMethod = nullptr;
bool initialised = false;

int socketWrite(BIO* bio, const char* data, int length) {
    auto* state = static_cast<SocketBioState*>(BIO_get_data(bio));
    // Retry flags are cleared and never set, so OpenSSL treats every -1 as final; a time-out
    // reaches the client as ETIMEDOUT through lastErrno.
    BIO_clear_retry_flags(bio);
    ssize_t sent;
    for (;;) {
        if (const int err = state->timer->awaitWritable(state->fd); err != 0) {
            *state->lastErrno = err;
            return -1;
        }
        sent = ::send(state->fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        // MSG_DONTWAIT keeps the call itself from blocking; a send that was interrupted or found
        // no room after all goes back to the timer's wait, while any other error or a count of 0
        // or more leaves the loop.
        if (sent >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    *state->lastErrno = sent < 0 ? errno : 0;
    return static_cast<int>(sent);
}

int socketRead(BIO* bio, char* data, int length) {
    auto* state = static_cast<SocketBioState*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    ssize_t got;
    for (;;) {
        if (const int err = state->timer->awaitReadable(state->fd); err != 0) {
            *state->lastErrno = err;
            return -1;
        }
        got = ::recv(state->fd, data, static_cast<size_t>(length), MSG_DONTWAIT);
        if (got >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    *state->lastErrno = got < 0 ? errno : 0;
    // Bytes count toward the reply deadline, so a TLS reply gets the same size allowance as a
    // plain one. Only the first kFirstBytesKept are copied: with 5 kept and 10 read, room is 3 and
    // 3 bytes are appended.
    if (got > 0) state->timer->received(got);
    if (got > 0 && state->firstBytes != nullptr &&
        state->firstBytes->size() < VqTlsLibrary::kFirstBytesKept) {
        const std::size_t room = VqTlsLibrary::kFirstBytesKept - state->firstBytes->size();
        state->firstBytes->append(data, std::min(room, static_cast<std::size_t>(got)));
    }
    return static_cast<int>(got);
}

// Only a flush reports success; every other control request gets 0.
long socketControl(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int socketCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

int socketDestroy(BIO* bio) {
    delete static_cast<SocketBioState*>(BIO_get_data(bio));
    BIO_set_data(bio, nullptr);
    return 1;
}

}  // namespace

// If the library set-up or BIO_meth_new fails, the once flag still counts as done, so initialise
// returns false for the rest of the process without trying again.
bool VqTlsLibrary::initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                             nullptr) != 1) {
            return;
        }
        BIO_METHOD* method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vq socket");
        if (method == nullptr) return;
        BIO_meth_set_write(method, socketWrite);
        BIO_meth_set_read(method, socketRead);
        BIO_meth_set_ctrl(method, socketControl);
        BIO_meth_set_create(method, socketCreate);
        BIO_meth_set_destroy(method, socketDestroy);
        socketMethod = method;
        initialised = true;
    });
    return initialised;
}

BIO* VqTlsLibrary::newSocketBio(int fd, int* lastErrno, VqTransferTimer* timer,
                                std::string* firstBytes) {
    if (!initialise()) return nullptr;
    BIO* bio = BIO_new(socketMethod);
    if (bio == nullptr) return nullptr;
    BIO_set_data(bio, new SocketBioState{fd, lastErrno, timer, firstBytes});
    return bio;
}
