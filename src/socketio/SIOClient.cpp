/*
 * Keeps one connection per URL in a map and passes each emit, join or disconnect to the connection
 * it concerns. The connections share one event registry, so a listener belongs to a topic and not
 * to a URL, and it can be attached before or after connecting. Namespace settings and options are
 * taken over when a connection is made, so they must be set before connect. Methods pick a
 * connection under the mutex, release it, and then call the connection through their own shared
 * pointer, which lets a listener call back in here.
 */
#include "socketio/SIOClient.h"

#include <Poco/Delegate.h>
#include <Poco/URI.h>
#include <wx/log.h>

#include "util/Log.h"

std::shared_ptr<SIOClientI> SIOClientI::create() {
    return std::make_shared<SIOClient>();
}

SIOClient::SIOClient() : m_registry(std::make_shared<SIOEventRegistry>()) {}

SIOClient::~SIOClient() {
    // The table is emptied under the lock and closed outside it, because Close can wait up to 100
    // ms for an event that is just being delivered.
    std::map<std::string, std::shared_ptr<SIOClientImp>> clients;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        clients.swap(m_clients);
    }
    for (auto& entry : clients) {
        Close(std::move(entry.second));
    }
}

void SIOClient::Close(std::shared_ptr<SIOClientImp> client) {
    // The caller is often the GUI thread (the program's end, a new login): it waits neither
    // for the server nor for the connection's threads. Nothing of the old connection reaches
    // the listeners any more, also not its "close": a new connection may already be theirs.
    SIOClientImp::EndOnItsOwn(std::move(client));
}

void SIOClient::setConnectionOptions(const SIOClientImp::Options& options) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options = options;
}

// The caller becomes a co-owner: the connection outlives its removal from the table, and whoever
// drops the last reference runs its destructor, which may wait for its threads.
std::shared_ptr<SIOClientImp> SIOClient::connection(const std::string& url) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_clients.find(url);
    return it == m_clients.end() ? nullptr : it->second;
}

std::shared_ptr<SIOClientImp> SIOClient::first() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clients.empty() ? nullptr : m_clients.begin()->second;
}

// T is the argument type of the topic's event and must be the same for every listener of that
// topic.
template <class T>
void SIOClient::attach(const std::string& topic, SIOEventTarget* target,
                       void (SIOEventTarget::*listener)(const void*, T&)) {
    if (target == nullptr || listener == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto known = m_listeners.find(topic);
    // Just the latest target is remembered per topic: of A, A the second is ignored, while A, B, A
    // passes this check all three times.
    if (known != m_listeners.end() && known->second == target) {
        return;
    }
    // An event already bound is extended, so that earlier targets stay attached.
    auto event = m_registry->findEventByTopic<T>(topic);
    if (!event) {
        event = std::make_shared<SIOEventRegistry::Event<T>>();
    }
    *event += Poco::Delegate<SIOEventTarget, T, true>(target, listener);
    m_listeners[topic] = target;
    m_registry->bindEvent<T>(topic, event);
}

void SIOClient::setConnectListener(SIOEventTarget* target, const ConnectListener& listener) {
    attach<std::string>(SIOTopic::CONNECT, target, listener);
}

void SIOClient::setReconnectListener(SIOEventTarget* target, const ReconnectListener& listener) {
    attach<uint32_t>(SIOTopic::RECONNECT, target, listener);
}

void SIOClient::setDisconnectListener(SIOEventTarget* target, const DisconnectListener& listener) {
    attach<SIOCloseReason>(SIOTopic::CLOSE, target, listener);
}

void SIOClient::on(const std::string& topic, SIOEventTarget* target, const EventListener& listener) {
    // These topics carry a string, a number or a close reason, while a listener attached here
    // expects SIOEventArgs.
    if (SIOTopic::IsReserved(topic)) {
        VLOG_WARNING("Push channel: \"%s\" is a connection topic, not a server event", topic);
        return;
    }
    attach<SIOEventArgs>(topic, target, listener);
}

void SIOClient::off(const std::string& topic) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registry->unbindEvent(topic);
    // Without this, attaching the same target again would be taken for a repeat and ignored.
    m_listeners.erase(topic);
}

void SIOClient::offAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registry->unbindAllEvent();
    m_listeners.clear();
}

void SIOClient::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registry->unbindAllEvent();
}

// Parameters from an earlier two-argument call stay in force.
void SIOClient::setupNamespace(const std::string& nsp) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_namespace = nsp;
}

void SIOClient::setupNamespace(const std::string& nsp, const Params& params) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_namespace = nsp;
    m_nspParams = params;
}

void SIOClient::connect(const std::string& url) {
    std::shared_ptr<SIOClientImp> client;
    Poco::URI uri;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_clients.count(url) != 0) {
            return;
        }
        uri = Poco::URI(url);  // throws for a URL that cannot be read: nothing is made
        client = std::make_shared<SIOClientImp>(m_options);
        // Registry and namespace go in before connect starts the threads, which read them without
        // a lock.
        client->setEventRegistry(m_registry);
        client->setNamespaceParam(m_namespace, m_nspParams);
        // Entered before it connects, so a second call for this URL finds it and returns.
        m_clients[url] = client;
    }
    client->connect(uri);
}

void SIOClient::connect(const std::string& url, const Params& params) {
    if (params.empty()) {
        connect(url);
        return;
    }
    const char separator = url.find('?') == std::string::npos ? '?' : '&';
    connect(url + separator + SIOBuildQuery(params));
}

// Sends a join packet but leaves the stored namespace alone: a reconnection joins the one from
// setupNamespace.
void SIOClient::connectNsp(const std::string& nsp, const Params& params) {
    if (const auto client = first()) {
        client->connectNsp(nsp, params);
    }
}

// Without a connection the message is dropped, not kept for a later one.
void SIOClient::emit(const std::string& name, const std::string& data) {
    if (const auto client = first()) {
        client->emit(name, data);
    }
}

void SIOClient::emitNsp(const std::string& name, const std::string& data) {
    if (const auto client = first()) {
        client->emitNSP(name, data);
    }
}

void SIOClient::emitNspOnce(const std::string& name, const std::string& data) {
    if (const auto client = first()) {
        client->emitNSPOnce(name, data);
    }
}

void SIOClient::emit(const std::string& name, const std::string& data, const std::string& url) {
    if (const auto client = connection(url)) {
        client->emit(name, data);
    }
}

template <class Find>
void SIOClient::disconnectWhere(Find find) {
    std::shared_ptr<SIOClientImp> client;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // On an empty table begin() equals end(), so disconnecting with nothing open does nothing.
        const auto it = find();
        if (it == m_clients.end()) {
            return;
        }
        // Moved out first, since erasing the entry destroys its pointer.
        client = std::move(it->second);
        m_clients.erase(it);
    }
    Close(std::move(client));
}

void SIOClient::disconnect() {
    disconnectWhere([this] { return m_clients.begin(); });
}

void SIOClient::disconnect(const std::string& url) {
    disconnectWhere([&] { return m_clients.find(url); });
}
