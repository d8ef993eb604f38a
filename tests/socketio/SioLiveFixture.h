#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "socketio/SIOClient.h"
#include "support/SioPeer.h"
#include "socketio/SioListener.h"

// A socket.io client against a test peer on 127.0.0.1.
class SioLive : public ::testing::Test {
protected:
    static constexpr const char* NSP = "meeting_simple-message_v1";
    static constexpr const char* PUSH = "meeting.simple-message.messaging.push";
    static constexpr const char* TOKEN = "eyJhbGciOiJIUzI1NiJ9.e30.sig-_x";
    static constexpr const char* ENDPOINT = "sv/42";

    void TearDown() override {
        if (client) {
            client->disconnect();
            client.reset();
        }
        peer.reset();
        // A connection whose threads were left running at its stop is let go by a thread of its
        // own: waited for here, so that nothing of it still runs while the program ends (and
        // the thread checker sees the end of its threads before the toolkit's cleanup).
        EXPECT_TRUE(Eventually([] { return SIOClientImp::LeftRunning() == 0; }))
            << "a connection's threads were still running at the test's end";
    }

    void StartPeer(const std::vector<std::string>& args = {}) {
        peer = std::make_unique<Veltrano::Test::SioPeer>(args);
    }

    // Short retry waits; the product's timing otherwise.
    static SIOClientImp::Options FastOptions(int attempts = 60) {
        SIOClientImp::Options options;
        options.connectAttempts = attempts;
        options.retryWaitsMs = {50, 50, 50, 50};
        options.laterRetryWaitMs = 100;
        return options;
    }

    // A client with the agent's namespace settings and listeners, connected to the peer.
    void Connect(const SIOClientImp::Options& options = FastOptions(), const std::string& token = TOKEN) {
        client = std::make_shared<SIOClient>();
        client->setConnectionOptions(options);
        listener.Attach(*client, {PUSH});
        const SIOClientI::Params params{{"accessToken", token}, {"endpointId", ENDPOINT}};
        client->setupNamespace(NSP, params);
        client->connect(peer->Url(), params);
    }

    std::string Url() const { return peer->Url() + "?accessToken=" + TOKEN + "&endpointId=" + ENDPOINT; }
    std::shared_ptr<SIOClientImp> Connection() { return client->connection(Url()); }

    std::string NspConnect() const {
        return std::string("40/") + NSP + "?accessToken=" + TOKEN + "&endpointId=" + ENDPOINT;
    }

    // Position of the first record (from `from` on) that matches, or -1.
    template <class Match>
    int IndexOf(const std::vector<Veltrano::Test::SioPeer::Record>& records, Match match, int from = 0) {
        for (int i = from; i < static_cast<int>(records.size()); ++i) {
            if (match(records[i])) {
                return i;
            }
        }
        return -1;
    }

    static std::string Ev(const Veltrano::Test::SioPeer::Record& r) {
        return r->optValue<std::string>("ev", "");
    }
    static std::string Text(const Veltrano::Test::SioPeer::Record& r) {
        return r->optValue<std::string>("text", "");
    }
    static std::string Sid(const Veltrano::Test::SioPeer::Record& r) {
        return r->optValue<std::string>("sid", "");
    }

    // Polls `done` (which may use the peer) until it holds or timeoutMs passes.
    template <class Pred>
    static bool Eventually(Pred done, int timeoutMs = 5000) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(Veltrano::Test::WaitBoundMs(timeoutMs));
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) {
                return done();
            }
            Sleep(20);
        }
        return true;
    }

    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    std::unique_ptr<Veltrano::Test::SioPeer> peer;
    std::shared_ptr<SIOClient> client;
    SioListener listener;
};
