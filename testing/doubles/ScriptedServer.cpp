/*
 * Runs a one-connection TCP server on loopback whose worker thread plays a fixed list of steps
 * against the client and appends every byte it receives to a shared transcript. The constructor
 * opens the listener and then starts the worker. The worker accepts one client and walks the steps
 * until one ends the connection, then keeps reading until the client closes. The test thread reads
 * the transcript only after joining the worker. Hold steps meet the test through a mutex, a
 * condition variable and the held and released flags.
 */
#include "testing/doubles/ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "testing/doubles/LoopbackListener.h"

ScriptedServer::ScriptedServer(std::vector<Step> steps) : script(std::move(steps)) {
    // Backlog 1 is enough for the single client; the port is filled in through the second
    // argument, as SilentServer also relies on.
    listener = LoopbackListener::open(1, port);
    if (listener < 0) throw std::runtime_error("scripted server: cannot listen on 127.0.0.1");
    // The thread starts last so that Run sees the listener and the script already set.
    worker = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
    // Release comes before join so that a worker parked in a Hold step wakes up and the join
    // cannot hang.
    Release();  // a test that failed while the script was held
    if (worker.joinable()) worker.join();
    // The listener is closed only after the join, because Run may still be polling it.
    if (listener >= 0) ::close(listener);
}

std::string ScriptedServer::Transcript() {
    // The join waits for the whole script and the final drain, so this can take as long as the 10
    // s silence limits.
    if (worker.joinable()) worker.join();
    MutexLock lock(mutex);
    return transcript;
}

bool ScriptedServer::WaitUntilHeld() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    MutexLock lock(mutex);
    while (!held) {
        // When the deadline passes, the result is whatever held is at that moment.
        if (!lock.waitUntil(holdChanged, deadline)) return held;
    }
    return true;
}

void ScriptedServer::Release() {
    {
        MutexLock lock(mutex);
        // released is never reset, so a Release before the Hold step lets it pass at once, and so
        // does any later Hold.
        released = true;
    }
    holdChanged.notify_all();
}

void ScriptedServer::WaitForRelease() {
    MutexLock lock(mutex);
    // Setting held and notifying wakes WaitUntilHeld, which waits on the same condition variable.
    held = true;
    holdChanged.notify_all();
    while (!released) lock.wait(holdChanged);
}

void ScriptedServer::Run() {
    // A client that never connects must not hang the test: give up after 10 s.
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 10000) != 1) return;
    // With no client within 10 s, or a failed accept, Run returns with an empty transcript.
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto record = [this](const char* data, size_t n) {
        MutexLock lock(mutex);
        transcript.append(data, n);
    };
    // Records everything until the client closes (or 10 s of silence).
    auto drain = [fd, &record] {
        char buffer[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1) break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // recv returns 0 on the client's FIN, ending the drain.
            if (n <= 0) break;
            record(buffer, static_cast<size_t>(n));
        }
    };
    // Once a step sets this to false, the remaining steps and the final drain are skipped.
    bool open = true;
    for (const Step& step : script) {
        if (!open) break;
        switch (step.kind) {
            case Step::kSend: {
                size_t sent = 0;
                while (sent < step.bytes.size()) {
                    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE.
                    // Partial sends loop until every byte is written.
                    const ssize_t n = ::send(fd, step.bytes.data() + sent, step.bytes.size() - sent,
                                             MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<size_t>(n);
                }
                break;
            }
            case Step::kReadLine: {
                // Without a byte count: up to LF; with one: exactly that many bytes.
                const size_t want = step.bytes.size();
                // Reading one byte at a time never consumes past the line. ReadBytes(3) carries
                // "xxx", so want is 3 and the loop stops after the third byte. With want 0, the LF
                // is recorded and then ends the step.
                size_t got = 0;
                char c;
                for (;;) {
                    pollfd p{fd, POLLIN, 0};
                    if (::poll(&p, 1, 10000) != 1 || ::recv(fd, &c, 1, 0) != 1) {
                        open = false;
                        break;
                    }
                    record(&c, 1);
                    ++got;
                    if (want == 0 ? c == '\n' : got == want) break;
                }
                break;
            }
            case Step::kPause:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
                break;
            case Step::kClose:
                ::shutdown(fd, SHUT_WR);
                open = false;
                break;
            case Step::kReset: {
                // Linger on with a zero timeout makes the close at the end of Run send RST and
                // drop any unsent data.
                linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                open = false;
                break;
            }
            case Step::kWaitForClose:
                drain();
                open = false;
                break;
            case Step::kTrickle:
                for (char c : step.bytes) {
                    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) {
                        open = false;
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
                }
                break;
            case Step::kReadUntil: {
                std::string read;
                char c;
                // The end is checked before each read, so an empty end reads nothing. For
                // "\r\n.\r\n" the step stops on the byte that completes it.
                while (!read.ends_with(step.bytes)) {
                    pollfd p{fd, POLLIN, 0};
                    if (::poll(&p, 1, 10000) != 1 || ::recv(fd, &c, 1, 0) != 1) {
                        open = false;
                        break;
                    }
                    record(&c, 1);
                    read += c;
                }
                break;
            }
            case Step::kHold:
                WaitForRelease();
                break;
            case Step::kStopReading: {
                // The sleep leaves the client's bytes unread before the reset.
                std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
                linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                open = false;
                break;
            }
        }
    }
    // Keep an open connection until the client is done with it.
    if (open) drain();
    ::close(fd);
}
