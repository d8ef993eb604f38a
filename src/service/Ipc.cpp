/*
 * Runs topic-based connections over wx's socket IPC, and on top of them a hand-over in which a
 * second start sends a command to the running one. Server and client each own their connections
 * through a ConnectionTable: a peer's disconnect reaches the connection's OnDisconnect, which asks
 * its owner to drop it. Destruction has a fixed order: Close, KeepSocket, wx's own destructor,
 * then SocketAfterStreams, which releases the socket. For the hand-over, ServiceName yields the
 * socket path that Listen and SendRaise both use.
 */
#include "service/Ipc.h"

#include "util/FileUtil.h"
#include "util/LocaleText.h"
#include "util/Log.h"

#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cwchar>
#include <thread>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/socket.h>
#include <wx/stdpaths.h>

namespace Veltrano {

namespace {

// Topics and items are matched by their narrow names (C-locale conversion; empty when
// they cannot be converted).
std::string NarrowName(const wxString& text) { return ToLocaleBytes(text); }

}  // namespace

// ---------------------------------------------------------------- both sides

namespace detail {

SocketAfterStreams::~SocketAfterStreams() {
    if (m_socket) {
        m_socket->Destroy();  // at the next idle time when there is an application
    }
}

void SocketAfterStreams::KeepSocket(wxSocketBase*& socket) {
    if (!socket) {
        return;
    }
    // No event of the socket reaches the connection any more (as wx's destructor does).
    socket->SetClientData(nullptr);
    socket->Notify(false);
    socket->Close();
    m_socket = socket;
    // The parameter is a reference to the connection's own pointer; clearing it keeps wx's
    // destructor from destroying the socket as well.
    socket = nullptr;
}

}  // namespace detail

// ---------------------------------------------------------------- server side

IpcServerConnection::IpcServerConnection(IpcServer& server, const wxString& topic)
    : m_server(server), m_topic(topic) {}

// Close must come first, because it writes the disconnect message through the socket that
// KeepSocket then closes and takes away.
IpcServerConnection::~IpcServerConnection() {
    Close();
    KeepSocket(m_sock);
}

void IpcServerConnection::Close() {
    // A connection that never got a socket has nothing to tell a peer.
    if (m_streams) {
        Disconnect();
    }
    // CloseAll calls Close and then deletes, so this method runs twice for such a connection; with
    // the flag cleared, wx's Disconnect has nothing more to send.
    SetConnected(false);
}

void IpcServerConnection::RegisterExecuteHandler(const std::string& item, ExecuteHandler handler) {
    m_executeHandlers[item] = std::move(handler);
}

void IpcServerConnection::RegisterPokeHandler(const std::string& item, PokeHandler handler) {
    m_pokeHandlers[item] = std::move(handler);
}

bool IpcServerConnection::OnExecute(const wxString&, const void* data, size_t size, wxIPCFormat format) {
    return DoExecute(data, size, format);
}

bool IpcServerConnection::OnPoke(const wxString&, const wxString& item, const void* data, size_t size,
                                 wxIPCFormat format) {
    return DoPoke(item, data, size, format);
}

// Once the server has dropped it, this object no longer exists, so nothing after that call may
// touch a member; returning a constant does not.
bool IpcServerConnection::OnDisconnect() {
    m_server.OnDisconnect(this);  // destroys this connection
    return true;
}

bool IpcServerConnection::DoExecute(const void* data, size_t size, wxIPCFormat format) {
    std::string name;
    if (format == wxIPC_TEXT) {
        // The name takes all the bytes given, a terminating NUL included, unlike the wide branch,
        // which stops at the first NUL.
        name.assign(static_cast<const char*>(data), data ? size : 0);
    } else if (format == wxIPC_UNICODETEXT) {
        const auto* chars = static_cast<const wchar_t*>(data);
        // The size counts bytes. With a 4-byte wchar_t, 24 bytes are at most 6 characters, and
        // "raise" with its NUL gives a length of 5. The bound also covers text that has no NUL.
        const size_t max = data ? size / sizeof(wchar_t) : 0;
        size_t length = 0;
        while (length < max && chars[length] != L'\0') {
            ++length;
        }
        name = NarrowName(wxString(chars, length));
    } else {
        return false;
    }
    auto it = m_executeHandlers.find(name);
    // An unknown name and a handler registered as an empty function both give false; calling an
    // empty std::function would throw.
    return it != m_executeHandlers.end() && it->second ? it->second() : false;
}

bool IpcServerConnection::DoPoke(const wxString& item, const void* data, size_t size, wxIPCFormat format) {
    auto it = m_pokeHandlers.find(NarrowName(item));
    return it != m_pokeHandlers.end() && it->second ? it->second(data, size, format) : false;
}

IpcServer::~IpcServer() {
    // The connections refer back to this server, so they are ended while it is still whole; the
    // table's own destructor then finds nothing left.
    m_connections.CloseAll();
    m_observers.clear();
}

// The connection is in the table before the observer runs, so the observer can already look it up
// by topic. For a second connection on a topic, GetConnection still gives the first, and only the
// observer's argument is the new one. The observer must not drop the connection, since its pointer
// is handed to wx afterwards.
wxConnectionBase* IpcServer::OnAcceptConnection(const wxString& topic) {
    auto* connection = new IpcServerConnection(*this, topic);
    const std::string name = NarrowName(topic);
    m_connections.Add(name, connection);
    auto observer = m_observers.find(name);
    if (observer != m_observers.end() && observer->second) {
        observer->second(connection);
    }
    return connection;
}

IpcServerConnection* IpcServer::GetConnection(const wxString& topic) const {
    return m_connections.Get(NarrowName(topic));
}

void IpcServer::RegisterTopicObserver(const wxString& topic, TopicObserver observer) {
    m_observers.emplace(NarrowName(topic), std::move(observer));
}

void IpcServer::OnDisconnect(const wxString& topic) {
    m_connections.Drop(NarrowName(topic));
}

void IpcServer::OnDisconnect(IpcServerConnection* connection) {
    m_connections.Drop(NarrowName(connection->GetTopic()), connection);
}

// ---------------------------------------------------------------- client side

IpcClientConnection::IpcClientConnection(IpcClient& client) : m_client(client) {}

IpcClientConnection::~IpcClientConnection() {
    Close();
    KeepSocket(m_sock);
}

void IpcClientConnection::Close() {
    if (m_streams) {
        Disconnect();
    }
    SetConnected(false);
}

bool IpcClientConnection::OnAdvise(const wxString&, const wxString&, const void*, size_t, wxIPCFormat) {
    return false;
}

bool IpcClientConnection::OnDisconnect() {
    m_client.OnDisconnect(this);  // destroys this connection
    return true;
}

IpcClient::~IpcClient() {
    m_connections.CloseAll();
}

IpcClientConnection* IpcClient::Connect(const wxString& host, const wxString& service,
                                        const wxString& topic) {
    // The cast holds because MakeConnection returns the object that OnMakeConnection created,
    // which is an IpcClientConnection.
    auto* connection = static_cast<IpcClientConnection*>(MakeConnection(host, service, topic));
    if (!connection) {
        return nullptr;
    }
    // OnMakeConnection is not told the topic, so it is set here. Without it, a later OnDisconnect
    // would look under an empty topic, miss the recorded entry and leave the connection in the
    // table.
    connection->SetTopic(topic);
    m_connections.Add(topic, connection);
    return connection;
}

IpcClientConnection* IpcClient::GetConnection(const wxString& topic) const {
    return m_connections.Get(topic);
}

wxConnectionBase* IpcClient::OnMakeConnection() {
    return new IpcClientConnection(*this);
}

void IpcClient::OnDisconnect(const wxString& topic) {
    m_connections.Drop(topic);
}

void IpcClient::OnDisconnect(IpcClientConnection* connection) {
    // The key is a reference into the connection itself, so Drop has to finish its lookup before
    // it deletes.
    m_connections.Drop(connection->GetTopic(), connection);
}

// ---------------------------------------------------------------- hand-over

namespace SingleInstance {

const char* const SERVICE = "1602";
const char* const TOPIC = "runcheck";
const char* const COMMAND = "raise";

// Makes the folder if needed, checks it, and gives the socket's full path: a cache folder /c leads
// to /c/veltrano-ipc/1602. An empty result stands for failure, and Listen and SendRaise both
// refuse it.
wxString ServiceName() {
    // A folder of the user's own, mode 0700, holding the socket "1602".
    wxFileName dir = wxFileName::DirName(wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Cache));
    dir.AppendDir(wxS("veltrano-ipc"));
    const wxString path = dir.GetPath();
    // Missing folders on the way are made private, and none inside a folder of another user.
    if (!wxFileName::DirExists(path) && !FileUtil::EnsurePrivateFolderAndParents(path)) {
        VLOG_ERROR("Cannot create the hand-over folder %s", path);
        return wxString();
    }
    struct stat st {};
    // The folder may have existed before, so it is checked even when nothing was created. lstat
    // does not follow a symbolic link, so a link put in the folder's place fails the directory
    // test.
    if (::lstat(path.fn_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        VLOG_ERROR("The hand-over folder %s is not a folder of this user", path);
        return wxString();
    }
    // Tests the permission bits of group and others: 0755 leaves 0055 and is tightened, 0700
    // leaves 0.
    if ((st.st_mode & 0077) != 0) {
        ::chmod(path.fn_str(), 0700);
    }
    const wxString socket = wxFileName(path, wxString::FromUTF8(SERVICE)).GetFullPath();
    // The length is in bytes, not characters, and the comparison keeps one byte for the NUL: a
    // sun_path of 108 bytes takes a path of at most 107.
    if (socket.fn_str().length() >= sizeof(sockaddr_un{}.sun_path)) {
        VLOG_ERROR("The hand-over socket path is too long: %s", socket);
        return wxString();
    }
    return socket;
}

bool Listen(IpcServer& server, const wxString& service) {
    if (service.empty()) {
        return false;
    }
    return server.Create(service);
}

// Waits only between attempts, so 5 attempts 200 ms apart sleep at most 4 times, 800 ms in total,
// and block the calling thread meanwhile. With attempts at 0 or less it returns false without
// connecting.
bool SendRaise(const wxString& service, int attempts, int delayMs) {
    if (service.empty()) {
        return false;
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        }
        // Each attempt has its own client, which owns the connection; leaving the scope after the
        // command also tells the peer that the connection ends.
        IpcClient client;
        IpcClientConnection* connection =
            client.Connect(wxS("localhost"), service, wxString::FromUTF8(TOPIC));
        if (connection) {
            // The command and its terminating NUL, as text.
            connection->Execute(COMMAND, strlen(COMMAND) + 1, wxIPC_TEXT);
            return true;
        }
    }
    return false;
}

}  // namespace SingleInstance

}  // namespace Veltrano
