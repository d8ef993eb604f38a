#include "control/NotificationAgent.h"

#include <algorithm>
#include <vector>

#include <Poco/Exception.h>
#include <wx/app.h>
#include <wx/log.h>

#include "model/Meeting.h"
#include "service/AuthenticateService.h"
#include "util/Config.h"
#include "util/Log.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text);
}

// Starts a connection; false (logged) when the URL cannot be read or TLS cannot be set up.
bool StartConnection(SIOClientI& client, const std::string& url, const NotificationAgentI::Params& query) {
    try {
        client.connect(url, query);
        return true;
    } catch (const Poco::Exception& e) {
        VLOG_ERROR("Push channel: cannot open the connection: %s", Utf8(e.displayText()));
    } catch (const std::exception& e) {
        VLOG_ERROR("Push channel: cannot open the connection: %s", Utf8(e.what()));
    }
    return false;
}

}  // namespace

std::shared_ptr<NotificationAgentI> NotificationAgentI::create(AuthenticateService* authService) {
    return std::make_shared<NotificationAgentImp>(authService);
}

NotificationAgentImp::NotificationAgentImp(AuthenticateService* authService,
                                           std::shared_ptr<SIOClientI> client)
    : m_client(client ? std::move(client) : SIOClientI::create()), m_authService(authService) {
    m_nextWaitMs = m_policy.firstMs;
    m_reopenThread = std::thread([this] { reopenLoop(); });
}

NotificationAgentImp::~NotificationAgentImp() {
    {
        std::lock_guard<std::mutex> lock(m_reopenMutex);
        m_stopping = true;
    }
    m_reopenCondition.notify_all();
    m_reopenThread.join();
    closeSocket();
}

void NotificationAgentImp::setReopenPolicy(const ReopenPolicy& policy) {
    std::lock_guard<std::mutex> lock(m_reopenMutex);
    m_policy = policy;
    m_nextWaitMs = policy.firstMs;
}

// ---- Observers and socket control -------------------------------------------------------

void NotificationAgentImp::registerObserver(ServiceNoticeObserver* observer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers.push_back(observer);
}

void NotificationAgentImp::unregisterObserver(ServiceNoticeObserver* observer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers.remove(observer);
}

void NotificationAgentImp::setupSocket(std::string nsp, std::string endpointId, std::string accessToken) {
    m_client->setupNamespace(nsp, {{"accessToken", accessToken}, {"endpointId", endpointId}});
}

void NotificationAgentImp::attachListeners() {
    m_client->setDisconnectListener(
        this, static_cast<SIOClientI::DisconnectListener>(&NotificationAgentImp::onDisconnected));
    m_client->setConnectListener(
        this, static_cast<SIOClientI::ConnectListener>(&NotificationAgentImp::onConnected));
    m_client->setReconnectListener(
        this, static_cast<SIOClientI::ReconnectListener>(&NotificationAgentImp::onReconnecting));
    m_client->on(MeetingControl::PUSH_TOPIC, this,
                 static_cast<SIOClientI::EventListener>(&NotificationAgentImp::onMessagingPush));
}

void NotificationAgentImp::openSocket(std::string url, Params query) {
    if (m_connected) {
        return;
    }
    std::lock_guard<std::mutex> socketLock(m_socketMutex);
    {
        std::lock_guard<std::mutex> lock(m_reopenMutex);
        // A reopen already due stays due: the facade keeps a failed connection, so
        // this open may make nothing new.
        m_wantOpen = true;
        m_url = url;
        m_query = query;
        m_nextWaitMs = m_policy.firstMs;
    }
    attachListeners();
    if (!StartConnection(*m_client, url, query)) {
        // Nothing to reopen either.
        std::lock_guard<std::mutex> lock(m_reopenMutex);
        m_wantOpen = false;
    }
}

void NotificationAgentImp::connectNsp(std::string nsp, Params params) {
    m_client->connectNsp(nsp, params);
}

void NotificationAgentImp::closeSocket() {
    {
        std::lock_guard<std::mutex> lock(m_reopenMutex);
        m_wantOpen = false;
        ++m_generation;
        m_reopenDue = false;
    }
    std::lock_guard<std::mutex> socketLock(m_socketMutex);
    m_client->offAll();
    m_client->disconnect();
    m_connected = false;
    m_status = 2;
}

// ---- Connection state ---------------------------------------------------------------------

void NotificationAgentImp::onConnected(const void*, std::string& host) {
    m_connected = true;
    m_status = 0;
    {
        std::lock_guard<std::mutex> lock(m_reopenMutex);
        m_nextWaitMs = m_policy.firstMs;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (ServiceNoticeObserver* observer : m_observers) {
            observer->onSocketIoConnected(host);
        }
    }
    // Nothing sent before is sent again by the connection: the controllers get the
    // current status instead.
    syncState();
}

void NotificationAgentImp::onReconnecting(const void*, uint32_t&) {
    m_status = 1;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (ServiceNoticeObserver* observer : m_observers) {
        observer->onSocketIoReConnecting();
    }
}

void NotificationAgentImp::onDisconnected(const void*, SIOCloseReason& reason) {
    m_connected = false;
    m_status = 2;
    if (reason != SIOCloseReasonFailure) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (ServiceNoticeObserver* observer : m_observers) {
            observer->onSocketIoClosed();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_reopenMutex);
        if (!m_wantOpen || m_reopenDue) {
            return;
        }
        m_reopenDue = true;
        m_reopenAt = Clock::now() + std::chrono::milliseconds(m_nextWaitMs);
        VLOG_WARNING("Push channel: connection lost; opening it again in %d ms", m_nextWaitMs);
        m_nextWaitMs = std::min(m_nextWaitMs * 2, std::max(m_policy.maxMs, m_policy.firstMs));
    }
    m_reopenCondition.notify_all();
}

void NotificationAgentImp::reopenLoop() {
    std::unique_lock<std::mutex> lock(m_reopenMutex);
    for (;;) {
        if (m_stopping) {
            return;
        }
        if (!m_reopenDue) {
            m_reopenCondition.wait(lock);
            continue;
        }
        if (Clock::now() < m_reopenAt) {
            m_reopenCondition.wait_until(lock, m_reopenAt);
            continue;
        }
        m_reopenDue = false;
        const uint64_t generation = m_generation;
        const std::string url = m_url;
        const Params query = m_query;
        lock.unlock();
        {
            std::lock_guard<std::mutex> socketLock(m_socketMutex);
            bool current = false;
            {
                std::lock_guard<std::mutex> check(m_reopenMutex);
                current = m_wantOpen && !m_stopping && generation == m_generation;
            }
            if (current) {
                VLOG_MESSAGE("Push channel: opening the connection again");
                // The failed connection is dropped (its "close" by stop changes only the
                // state) and a new one made; the listeners stay attached.
                m_client->disconnect();
                StartConnection(*m_client, url, query);
            }
        }
        lock.lock();
    }
}

// ---- Remote commands ----------------------------------------------------------------------

void NotificationAgentImp::onMessagingPush(const void*, SIOEventArgs& args) {
    MeetingControlData data;
    std::string error;
    switch (ReadPushedMessage(args, data, error)) {
        case PushedMessage::Command:
            break;
        case PushedMessage::OtherRoutingKey:
            return;
        case PushedMessage::InvalidPayload:
            VLOG_ERROR("handle meeting.simple-message.messaging.push error, reason:%s", Utf8(error));
            return;
        case PushedMessage::Malformed:
            // Thrown on, so that the connection leaves the message unacknowledged.
            VLOG_WARNING("Push channel: dropped a pushed message: %s", Utf8(error));
            throw Poco::DataFormatException("pushed message", error);
    }
    try {
        penetrateMsgHandler(data);
    } catch (const std::exception& e) {
        VLOG_ERROR("Push channel: remote command \"%s\" failed: %s", Utf8(data.action), e.what());
    }
}

int NotificationAgentImp::ReadMeetingStatus() {
    return static_cast<int>(Fenwyr::ReadMeetingStatus());
}

void NotificationAgentImp::setMeetingStateReader(std::function<int()> reader) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meetingState = std::move(reader);
}

int NotificationAgentImp::MeetingState() {
    std::function<int()> reader;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reader = m_meetingState;
    }
    return reader ? reader() : ReadMeetingStatus();
}

void NotificationAgentImp::rememberSender(const std::string& from) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_senders.find(from) == m_senders.end() && m_senders.size() >= MAX_SENDERS) {
        const auto oldest = std::min_element(m_senders.begin(), m_senders.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
        m_senders.erase(oldest);
    }
    m_senders[from] = ++m_heard;
}

void NotificationAgentImp::penetrateMsgHandler(const MeetingControlData& data) {
    if (data.from.size() > MAX_SENDER_BYTES) {
        VLOG_WARNING("Push channel: remote command \"%s\" dropped: its sender address has %zu bytes (at most %zu)",
                     Utf8(data.action.substr(0, 64)), data.from.size(), MAX_SENDER_BYTES);
        return;
    }
    rememberSender(data.from);
    const int status = MeetingState();
    VLOG_INFO("Remote command \"%s\" from %s (meeting status %d)", Utf8(data.action), Utf8(data.from),
              status);

    const bool idle = status == 0;
    if (data.action == MeetingControl::ACTION_REGISTER) {
        onRegister(data, ReadMeetingStatus());
    } else if (data.action == MeetingControl::ACTION_UNREGISTER) {
        onUnRegister(data);
    } else if (data.action == MeetingControl::ACTION_CANCEL) {
        onCancelMeeting();
    } else if (data.action == MeetingControl::ACTION_CREATE || data.action == MeetingControl::ACTION_JOIN ||
               data.action == MeetingControl::ACTION_JOIN_BY_CODE) {
        if (!idle) {
            VLOG_INFO("Remote command \"%s\" ignored: not idle", Utf8(data.action));
        } else if (data.action == MeetingControl::ACTION_CREATE) {
            onCreateMeeting();
        } else if (data.action == MeetingControl::ACTION_JOIN) {
            onJoinMeeting(data);
        } else {
            onJoinMeetingByCode(data);
        }
    }
}

void NotificationAgentImp::onRegister(const MeetingControlData& data, int status) {
    sendAnswer(MeetingControl::ACTION_REGISTER, MeetingControl::CODE_REGISTER, status, data.from);
}

void NotificationAgentImp::onUnRegister(const MeetingControlData& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_senders.erase(data.from);
}

void NotificationAgentImp::onCreateMeeting() {
    queueJoinRequest(JoinMeetingEvent::CREATE, "", "", "");
}

void NotificationAgentImp::onJoinMeeting(const MeetingControlData& data) {
    queueJoinRequest(JoinMeetingEvent::JOIN, "", data.source, data.meetingNo);
}

void NotificationAgentImp::onJoinMeetingByCode(const MeetingControlData& data) {
    queueJoinRequest(JoinMeetingEvent::JOIN, data.meetingNo, "", "");
}

void NotificationAgentImp::onCancelMeeting() {
    queueJoinRequest(JoinMeetingEvent::CANCEL, "", "", "");
}

void NotificationAgentImp::queueJoinRequest(JoinMeetingEvent::Action action, const std::string& code,
                                            const std::string& domain, const std::string& number) {
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (app == nullptr) {
        VLOG_WARNING("Push channel: no application to hand the remote command to");
        return;
    }
    auto* event = new JoinMeetingEvent(fwEVT_JOIN_MEETING, 0);
    event->m_action = action;
    event->m_code = code;
    event->m_domain = domain;
    event->m_number = number;
    event->m_cameraOn = true;
    event->m_micOn = true;
    app->QueueEvent(event);
}

// ---- Answers and status reports -----------------------------------------------------------

void NotificationAgentImp::sendAnswer(const std::string& action, int code, int status,
                                      const std::string& to) {
    const std::string userId = m_authService ? m_authService->GetUserId() : std::string();
    m_client->emitNspOnce(MeetingControl::MQ_TOPIC, WriteAnswerMessage(action, code, status, to, userId));
}

void NotificationAgentImp::syncState() {
    const int status = ReadMeetingStatus();
    std::vector<std::string> senders;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& sender : m_senders) {
            senders.push_back(sender.first);
        }
    }
    for (const std::string& sender : senders) {
        sendAnswer(MeetingControl::ACTION_SYNC_STATUS, MeetingControl::CODE_SYNC_STATUS, status, sender);
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
