// ScriptedServer: a one-connection TCP server on 127.0.0.1 (ephemeral port) that plays a per-test
// script of sends, reads, pauses and drops, and records every byte the client sent. Used only for
// what a real server will not do on demand: cut replies, odd bytes, silence, split line ends, a
// server that stalls until the test lets it go on. Created and queried by the test thread; the
// script runs on its own thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/Mutex.h"

class ScriptedServer {
public:
    struct Step {
        enum Kind {
            kSend,
            kReadLine,
            kPause,
            kClose,
            kReset,
            kWaitForClose,
            kTrickle,
            kStopReading,
            kReadUntil,
            kHold
        };
        Kind kind;
        std::string bytes;
        int milliseconds = 0;
    };

    static Step Send(std::string bytes) { return {Step::kSend, std::move(bytes), 0}; }
    // Reads one command line (up to LF) into the transcript.
    static Step ReadLine() { return {Step::kReadLine, {}, 0}; }
    // Reads exactly n bytes into the transcript.
    static Step ReadBytes(size_t n) { return {Step::kReadLine, std::string(n, 'x'), 0}; }
    // Reads into the transcript until what it read ends with `end` (for example a message's
    // "\r\n.\r\n").
    static Step ReadUntil(std::string end) { return {Step::kReadUntil, std::move(end), 0}; }
    // Stays silent, reading nothing, until the test calls Release(): a server that stalls for as
    // long as the test needs.
    static Step Hold() { return {Step::kHold, {}, 0}; }
    static Step Pause(int milliseconds) { return {Step::kPause, {}, milliseconds}; }
    // Orderly close (FIN).
    static Step Close() { return {Step::kClose, {}, 0}; }
    // Abortive close (RST).
    static Step Reset() { return {Step::kReset, {}, 0}; }
    // Stays silent and records everything until the client closes.
    static Step WaitForClose() { return {Step::kWaitForClose, {}, 0}; }
    // Sends the bytes one at a time, pausing after each; stops early once the client is gone.
    static Step Trickle(std::string bytes, int milliseconds) {
        return {Step::kTrickle, std::move(bytes), milliseconds};
    }
    // Reads nothing for a while, so that the client's sends fill the connection, then drops it
    // (RST). A client's close cannot be seen meanwhile: its FIN waits behind the unread bytes.
    static Step StopReading(int milliseconds) { return {Step::kStopReading, {}, milliseconds}; }

    explicit ScriptedServer(std::vector<Step> script);
    ~ScriptedServer();

    uint16_t Port() const { return port; }
    // Waits for the script to finish and returns all bytes the client sent.
    std::string Transcript();
    // Waits until the script has come to a Hold step; false when it has not within 20 s.
    bool WaitUntilHeld() EXCLUDES(mutex);
    // Lets a Hold step, present or still to come, go on.
    void Release() EXCLUDES(mutex);

private:
    void Run();
    void WaitForRelease() EXCLUDES(mutex);

    std::vector<Step> script;
    int listener = -1;
    uint16_t port = 0;
    std::thread worker;
    Mutex mutex;
    std::condition_variable holdChanged;
    std::string transcript GUARDED_BY(mutex);
    bool held GUARDED_BY(mutex) = false;
    bool released GUARDED_BY(mutex) = false;
};
