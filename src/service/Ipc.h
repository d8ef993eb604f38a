#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <wx/hashmap.h>
#include <wx/sckipc.h>

namespace Veltrano {

class IpcServer;
class IpcClient;

namespace detail {

// The connections of a server or client: the first one per topic is recorded, later
// ones on the same topic are served but not recorded. Each is released exactly once.
template <class Connection, class Key, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
class ConnectionTable {
public:
    ConnectionTable() = default;
    ConnectionTable(const ConnectionTable&) = delete;
    ConnectionTable& operator=(const ConnectionTable&) = delete;
    ~ConnectionTable() { CloseAll(); }

    void Add(const Key& key, Connection* connection) {
        if (!m_recorded.emplace(key, connection).second) {
            m_unrecorded.insert(connection);
        }
    }
    Connection* Get(const Key& key) const {
        auto it = m_recorded.find(key);
        return it == m_recorded.end() ? nullptr : it->second;
    }
    // Destroys the connection recorded under the key, if any.
    void Drop(const Key& key) {
        auto it = m_recorded.find(key);
        if (it != m_recorded.end()) {
            Connection* connection = it->second;
            m_recorded.erase(it);
            delete connection;
        }
    }
    // Destroys exactly this connection, recorded or not.
    void Drop(const Key& key, Connection* connection) {
        auto it = m_recorded.find(key);
        if (it != m_recorded.end() && it->second == connection) {
            m_recorded.erase(it);
            delete connection;
        } else if (m_unrecorded.erase(connection) > 0) {
            delete connection;
        }
    }
    // Tells every peer that its connection ends, then destroys them all.
    void CloseAll() {
        std::vector<Connection*> all(m_unrecorded.begin(), m_unrecorded.end());
        for (auto& entry : m_recorded) {
            all.push_back(entry.second);
        }
        m_recorded.clear();
        m_unrecorded.clear();
        for (Connection* connection : all) {
            connection->Close();
            delete connection;
        }
    }

private:
    std::unordered_map<Key, Connection*, Hash, Equal> m_recorded;
    std::unordered_set<Connection*> m_unrecorded;
};

// Holds a connection's socket from the connection's own destructor until after wx's
// destructor of the connection has run. wx destroys the socket first and the streams
// over it afterwards, and the streams' buffered output flushes what a failed write (a
// peer already gone) left behind into that socket. As the first base of a connection,
// this outlives the wx part: the streams go (with wx's own, complete destructor) while
// the closed socket still exists, and the socket goes last.
class SocketAfterStreams {
protected:
    SocketAfterStreams() = default;
    ~SocketAfterStreams();
    SocketAfterStreams(const SocketAfterStreams&) = delete;
    SocketAfterStreams& operator=(const SocketAfterStreams&) = delete;

    // Takes the socket out of the connection, silenced and closed.
    void KeepSocket(wxSocketBase*& socket);

private:
    wxSocketBase* m_socket = nullptr;
};

}  // namespace detail

// One connection accepted by an IpcServer. Execute requests and pokes from the peer
// go to handlers registered by item name.
class IpcServerConnection : private detail::SocketAfterStreams, public wxTCPConnection {
public:
    using ExecuteHandler = std::function<bool()>;
    using PokeHandler = std::function<bool(const void*, size_t, wxIPCFormat)>;

    IpcServerConnection(IpcServer& server, const wxString& topic);
    ~IpcServerConnection() override;

    // The last registration for an item wins.
    void RegisterExecuteHandler(const std::string& item, ExecuteHandler handler);
    void RegisterPokeHandler(const std::string& item, PokeHandler handler);

    bool OnExecute(const wxString& topic, const void* data, size_t size, wxIPCFormat format) override;
    bool OnPoke(const wxString& topic, const wxString& item, const void* data, size_t size,
                wxIPCFormat format) override;
    bool OnDisconnect() override;

    // Dispatch to the handlers (executing or poking on a server connection runs its
    // own handlers and sends nothing).
    bool DoExecute(const void* data, size_t size, wxIPCFormat format) override;
    bool DoPoke(const wxString& item, const void* data, size_t size, wxIPCFormat format) override;

    const wxString& GetTopic() const { return m_topic; }
    // Tells the peer (when there is one) that the connection ends.
    void Close();

private:
    IpcServer& m_server;
    wxString m_topic;
    std::unordered_map<std::string, ExecuteHandler> m_executeHandlers;
    std::unordered_map<std::string, PokeHandler> m_pokeHandlers;
};

// Accepts connections; keeps the first one of each topic and calls the observer of
// the topic for every accepted connection.
class IpcServer : public wxTCPServer {
public:
    using TopicObserver = std::function<void(IpcServerConnection*)>;

    IpcServer() = default;
    ~IpcServer() override;

    wxConnectionBase* OnAcceptConnection(const wxString& topic) override;
    IpcServerConnection* GetConnection(const wxString& topic) const;
    // The first registration for a topic wins.
    void RegisterTopicObserver(const wxString& topic, TopicObserver observer);
    // Drops and destroys the connection recorded under the topic, if any.
    void OnDisconnect(const wxString& topic);
    // Drops and destroys exactly this connection, recorded or not.
    void OnDisconnect(IpcServerConnection* connection);

private:
    detail::ConnectionTable<IpcServerConnection, std::string> m_connections;
    std::unordered_map<std::string, TopicObserver> m_observers;
};

// One connection opened by an IpcClient.
class IpcClientConnection : private detail::SocketAfterStreams, public wxTCPConnection {
public:
    explicit IpcClientConnection(IpcClient& client);
    ~IpcClientConnection() override;

    bool OnAdvise(const wxString& topic, const wxString& item, const void* data, size_t size,
                  wxIPCFormat format) override;
    bool OnDisconnect() override;

    void SetTopic(const wxString& topic) { m_topic = topic; }
    const wxString& GetTopic() const { return m_topic; }
    // Tells the peer (when there is one) that the connection ends.
    void Close();

private:
    IpcClient& m_client;
    wxString m_topic;
};

// Opens connections and keeps the first one of each topic.
class IpcClient : public wxTCPClient {
public:
    IpcClient() = default;
    ~IpcClient() override;

    // The new connection, or null when none could be made.
    IpcClientConnection* Connect(const wxString& host, const wxString& service, const wxString& topic);
    IpcClientConnection* GetConnection(const wxString& topic) const;
    wxConnectionBase* OnMakeConnection() override;
    void OnDisconnect(const wxString& topic);
    void OnDisconnect(IpcClientConnection* connection);

private:
    detail::ConnectionTable<IpcClientConnection, wxString, wxStringHash, wxStringEqual> m_connections;
};

// The single-instance hand-over between two starts of the client.
namespace SingleInstance {

extern const char* const SERVICE;  // "1602"
extern const char* const TOPIC;    // "runcheck"
extern const char* const COMMAND;  // "raise"

// The service name the running instance listens on: a Unix socket named "1602" in a
// folder private to the user, so that only this user on this machine can reach it.
// Empty when no such folder can be made.
wxString ServiceName();

// Makes the server listen on the service. Returns false when it cannot.
bool Listen(IpcServer& server, const wxString& service = ServiceName());

// A second start: connects to the running instance on the topic and executes
// "raise" with its NUL in text format. An instance that is just starting or exiting
// may not answer at once, so the connection is tried `attempts` times, `delayMs`
// apart. Returns true when the command was sent.
bool SendRaise(const wxString& service = ServiceName(), int attempts = 5, int delayMs = 200);

}  // namespace SingleInstance

}  // namespace Veltrano
