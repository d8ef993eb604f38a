#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "socketio/SIOClientImp.h"
#include "socketio/SIOEventRegistry.h"

// The socket.io client as its users see it: listeners, namespace settings, connections
// (one per URL) and emits. Safe to call from several threads; listeners run on the
// connection's threads. A connection that is disconnected tells its listeners nothing more
// once `disconnect` returns (an event being delivered then has been), and ends on a thread
// of its own: the caller waits for neither the server nor the connection's threads.
class SIOClientI {
public:
    using ConnectListener = void (SIOEventTarget::*)(const void*, std::string&);
    using ReconnectListener = void (SIOEventTarget::*)(const void*, uint32_t&);
    using DisconnectListener = void (SIOEventTarget::*)(const void*, SIOCloseReason&);
    using EventListener = void (SIOEventTarget::*)(const void*, SIOEventArgs&);
    using Params = std::map<std::string, std::string>;

    static std::shared_ptr<SIOClientI> create();

    virtual ~SIOClientI() = default;

    // A target attached to a topic a second time in a row is ignored; a new target is
    // called after the earlier ones.
    virtual void setConnectListener(SIOEventTarget* target, const ConnectListener& listener) = 0;
    virtual void setReconnectListener(SIOEventTarget* target, const ReconnectListener& listener) = 0;
    virtual void setDisconnectListener(SIOEventTarget* target, const DisconnectListener& listener) = 0;
    // Namespace settings of connections made later.
    virtual void setupNamespace(const std::string& nsp) = 0;
    virtual void setupNamespace(const std::string& nsp, const Params& params) = 0;
    // Opens a connection to `url` unless one exists; the outcome comes as "connect" or
    // "close" events. With parameters, "key=value" pairs (ascending keys, values URL-encoded)
    // are added to the URL's query. Throws Poco::SyntaxException for a URL that cannot be read.
    virtual void connect(const std::string& url) = 0;
    virtual void connect(const std::string& url, const Params& params) = 0;
    virtual void connectNsp(const std::string& nsp, const Params& params) = 0;
    // Listens to a server event; the connection's own topics ("connect", "reconnect",
    // "close") are refused here.
    virtual void on(const std::string& topic, SIOEventTarget* target, const EventListener& listener) = 0;
    virtual void off(const std::string& topic) = 0;
    virtual void offAll() = 0;
    virtual void clear() = 0;
    // Emits on the first connection (the one whose URL sorts lowest), or on `url`'s.
    virtual void emit(const std::string& name, const std::string& data) = 0;
    virtual void emitNsp(const std::string& name, const std::string& data) = 0;
    virtual void emit(const std::string& name, const std::string& data, const std::string& url) = 0;
    // Like emitNsp, but not remembered: a one-shot message that no reconnection replays.
    // Dropped while the connection is reconnecting.
    virtual void emitNspOnce(const std::string& name, const std::string& data) = 0;
    // Removes the connection and closes it, without waiting (see above).
    virtual void disconnect() = 0;
    virtual void disconnect(const std::string& url) = 0;
};

class SIOClient : public SIOClientI {
public:
    SIOClient();
    ~SIOClient() override;

    // Retry policy and trusted CA of connections made later (tests, private servers).
    void setConnectionOptions(const SIOClientImp::Options& options);
    // The connection of `url`, or null.
    std::shared_ptr<SIOClientImp> connection(const std::string& url);

    void setConnectListener(SIOEventTarget* target, const ConnectListener& listener) override;
    void setReconnectListener(SIOEventTarget* target, const ReconnectListener& listener) override;
    void setDisconnectListener(SIOEventTarget* target, const DisconnectListener& listener) override;
    void setupNamespace(const std::string& nsp) override;
    void setupNamespace(const std::string& nsp, const Params& params) override;
    void connect(const std::string& url) override;
    void connect(const std::string& url, const Params& params) override;
    void connectNsp(const std::string& nsp, const Params& params) override;
    void on(const std::string& topic, SIOEventTarget* target, const EventListener& listener) override;
    void off(const std::string& topic) override;
    void offAll() override;
    void clear() override;
    void emit(const std::string& name, const std::string& data) override;
    void emitNsp(const std::string& name, const std::string& data) override;
    void emit(const std::string& name, const std::string& data, const std::string& url) override;
    void emitNspOnce(const std::string& name, const std::string& data) override;
    void disconnect() override;
    void disconnect(const std::string& url) override;

private:
    template <class T>
    void attach(const std::string& topic, SIOEventTarget* target,
                void (SIOEventTarget::*listener)(const void*, T&));
    std::shared_ptr<SIOClientImp> first();
    // Takes the connection that `find` (run under the mutex) gives out of the table and
    // closes it outside the mutex.
    template <class Find>
    void disconnectWhere(Find find);
    // Silences `client` and disconnects it on a thread of its own.
    static void Close(std::shared_ptr<SIOClientImp> client);

    std::mutex m_mutex;  // guards everything below; never held while a connection is called
    std::map<std::string, std::shared_ptr<SIOClientImp>> m_clients;
    std::map<std::string, SIOEventTarget*> m_listeners;
    std::shared_ptr<SIOEventRegistry> m_registry;
    std::string m_namespace;
    Params m_nspParams;
    SIOClientImp::Options m_options;
};
