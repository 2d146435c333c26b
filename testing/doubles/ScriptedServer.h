// ScriptedServer: a one-connection TCP server on 127.0.0.1 (ephemeral port) that plays a per-test
// script of sends, reads, pauses and drops, and records every byte the client sent. Used only for
// what a real server will not do on demand: cut replies, odd bytes, silence, split line ends.
// Created and queried by the test thread; the script runs on its own thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
            kStopReading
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

private:
    void Run();

    std::vector<Step> script;
    int listener = -1;
    uint16_t port = 0;
    std::thread worker;
    std::mutex mutex;
    std::string transcript;
};
