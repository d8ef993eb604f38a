/*
 * Keeps a log of a client's callbacks that a test can query from another thread. Attach registers
 * the handlers, each handler turns its arguments into a Call, and Add stores it and wakes waiters.
 * One mutex guards the log and the last event arguments, so callbacks may arrive on a different
 * thread from the one calling WaitFor, Count or Calls.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "socketio/SIOClient.h"
#include "support/TestEnv.h"

// Records everything a socket.io client tells its listeners, with the thread it came on.
class SioListener : public SIOEventTarget {
public:
    struct Call {
        std::string topic;
        std::string text;  // host, "1", the close reason, or the arguments as JSON texts
        std::thread::id thread;
        long sequence = 0;  // order among all listeners of the process
    };

    // The client is handed this object's address, so the listener must stay alive for as long as
    // the client may call it.
    void Attach(SIOClientI& client, const std::vector<std::string>& topics = {}) {
        client.setConnectListener(this, static_cast<SIOClientI::ConnectListener>(&SioListener::OnConnect));
        client.setReconnectListener(this,
                                    static_cast<SIOClientI::ReconnectListener>(&SioListener::OnReconnect));
        client.setDisconnectListener(this,
                                     static_cast<SIOClientI::DisconnectListener>(&SioListener::OnClose));
        for (const auto& topic : topics) {
            client.on(topic, this, static_cast<SIOClientI::EventListener>(&SioListener::OnEvent));
        }
    }

    void OnConnect(const void*, std::string& host) { Add({"connect", host, std::this_thread::get_id()}); }
    void OnReconnect(const void*, uint32_t& n) {
        Add({"reconnect", std::to_string(n), std::this_thread::get_id()});
    }
    void OnClose(const void*, SIOCloseReason& reason) {
        Add({"close", std::to_string(static_cast<int>(reason)), std::this_thread::get_id()});
    }
    void OnEvent(const void*, SIOEventArgs& args) {
        std::string text;
        for (size_t i = 0; i < args.size(); ++i) {
            text += (text.empty() ? "" : " ") + (args[i].isString() ? std::string(args[i].asString()) : args[i].toJson());
        }
        {
            // This lock ends before Add, which takes the same non-recursive mutex. Storing the
            // arguments first means a test woken by the new "event" call already finds them in
            // LastArgs.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastArgs = args;
        }
        // The topic is the fixed word "event" whichever name the client fired, so tests wait for
        // "event", not for the subscribed name.
        Add({"event", text, std::this_thread::get_id()});
    }

    int Count(const std::string& topic, const std::string& text = "") {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto& c : m_calls) {
            n += c.topic == topic && (text.empty() || c.text == text) ? 1 : 0;
        }
        return n;
    }

    // Waits until `topic` (with `text`, when given) has been told n times.
    bool WaitFor(const std::string& topic, int n = 1, const std::string& text = "", int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Calls already logged count too: with two "connect" entries, waiting for n = 2 returns at
        // once. Call Reset first to wait for fresh ones.
        return m_changed.wait_for(lock, std::chrono::milliseconds(Veltrano::Test::WaitBoundMs(timeoutMs)), [&] {
            int seen = 0;
            for (const auto& c : m_calls) {
                seen += c.topic == topic && (text.empty() || c.text == text) ? 1 : 0;
            }
            return seen >= n;
        });
    }

    // Clears the log only; LastArgs still returns the arguments of the latest event.
    void Reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    SIOEventArgs LastArgs() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastArgs;
    }

private:
    void Add(Call call) {
        // Static, so all listeners draw from one counter, starting at 1, and Reset does not
        // restart it.
        static std::atomic<long> next{0};
        call.sequence = ++next;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    SIOEventArgs m_lastArgs;
};
