#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "model/Events.h"
#include "control/MeetingControlData.h"
#include "socketio/SIOClient.h"

namespace Veltrano {
namespace Fenwyr {

class AuthenticateService;

// Told of the push channel's state. Every operation does nothing unless overridden.
class ServiceNoticeObserver {
public:
    virtual ~ServiceNoticeObserver() = default;
    virtual void onSocketIoConnected(const std::string& host) { (void)host; }
    virtual void onSocketIoReConnecting() {}
    virtual void onSocketIoClosed() {}
};

// Keeps the device's push channel to the service, carries out the remote create, join
// and cancel commands that arrive on it (as join requests queued to the application
// object), answers register commands and reports the meeting status ("MeetingStatus"
// of the configuration file) to every remote controller heard from.
class NotificationAgentI {
public:
    using Params = std::map<std::string, std::string>;

    // A new agent, not connected. `authService` (for the device's user id) is not owned
    // and must outlive the agent.
    static std::shared_ptr<NotificationAgentI> create(AuthenticateService* authService);

    virtual ~NotificationAgentI() = default;

    virtual void registerObserver(ServiceNoticeObserver* observer) = 0;
    virtual void unregisterObserver(ServiceNoticeObserver* observer) = 0;
    // Namespace of connections made later, with "accessToken" and "endpointId" as its
    // connect parameters.
    virtual void setupSocket(std::string nsp, std::string endpointId, std::string accessToken) = 0;
    // Connects to `url` with `query` added to it, unless connected already.
    virtual void openSocket(std::string url, Params query) = 0;
    virtual void connectNsp(std::string nsp, Params params) = 0;
    // Closes the connection; the remembered controllers and observers stay.
    virtual void closeSocket() = 0;
    // Sends a status report to every remembered controller, from the calling thread.
    virtual void syncState() = 0;
    // 0 connected, 1 reconnecting, 2 closed.
    virtual int socketStatus() const = 0;
    // Where the idle check of remote create and join commands reads the meeting state (a
    // MEETING_STATUS_ value; called on the connection's thread). Without one it reads
    // "MeetingStatus" of the configuration file.
    virtual void setMeetingStateReader(std::function<int()> reader) { (void)reader; }
};

class NotificationAgentImp : public SIOEventTarget, public NotificationAgentI {
public:
    // How a connection closed by a failure is opened again: after `firstMs`, then after
    // twice the previous wait up to `maxMs`, until it connects or `closeSocket`.
    struct ReopenPolicy {
        int firstMs = 5000;
        int maxMs = 60000;
    };

    // `client` null: a socket.io client of its own.
    explicit NotificationAgentImp(AuthenticateService* authService,
                                  std::shared_ptr<SIOClientI> client = nullptr);
    ~NotificationAgentImp() override;

    NotificationAgentImp(const NotificationAgentImp&) = delete;
    NotificationAgentImp& operator=(const NotificationAgentImp&) = delete;

    void setReopenPolicy(const ReopenPolicy& policy);

    void registerObserver(ServiceNoticeObserver* observer) override;
    void unregisterObserver(ServiceNoticeObserver* observer) override;
    void setupSocket(std::string nsp, std::string endpointId, std::string accessToken) override;
    void openSocket(std::string url, Params query) override;
    void connectNsp(std::string nsp, Params params) override;
    void closeSocket() override;
    void syncState() override;
    int socketStatus() const override { return m_status; }
    void setMeetingStateReader(std::function<int()> reader) override;

    // A pushed command whose sender address is longer is dropped: the address is copied into
    // every report, and the server's frame limit would drop the connection for it.
    static constexpr size_t MAX_SENDER_BYTES = 256;
    // Controllers remembered for the status reports; the one heard from least recently goes.
    static constexpr size_t MAX_SENDERS = 64;

private:
    using Clock = std::chrono::steady_clock;

    // Listeners of the connection, on its threads.
    void onConnected(const void* sender, std::string& host);
    void onReconnecting(const void* sender, uint32_t& attempt);
    void onDisconnected(const void* sender, SIOCloseReason& reason);
    void onMessagingPush(const void* sender, SIOEventArgs& args);

    void penetrateMsgHandler(const MeetingControlData& data);
    void onRegister(const MeetingControlData& data, int status);
    void onUnRegister(const MeetingControlData& data);
    void onCreateMeeting();
    void onJoinMeeting(const MeetingControlData& data);
    void onJoinMeetingByCode(const MeetingControlData& data);
    void onCancelMeeting();
    void queueJoinRequest(JoinMeetingEvent::Action action, const std::string& code, const std::string& domain,
                          const std::string& number);
    void sendAnswer(const std::string& action, int code, int status, const std::string& to);
    static int ReadMeetingStatus();
    int MeetingState();
    void rememberSender(const std::string& from);

    void attachListeners();
    void reopenLoop();

    std::atomic<bool> m_connected{false};
    std::atomic<int> m_status{2};
    std::list<ServiceNoticeObserver*> m_observers;
    std::shared_ptr<SIOClientI> m_client;
    std::map<std::string, uint64_t> m_senders;  // sender -> when last heard (a count)
    uint64_t m_heard = 0;
    std::function<int()> m_meetingState;
    std::mutex m_mutex;  // guards m_observers, m_senders and m_meetingState
    AuthenticateService* m_authService;

    // Opening, closing and reopening take turns; never taken by a listener.
    std::mutex m_socketMutex;

    // Reopening after a failure, on a thread of the agent's own (a listener must not
    // close its connection).
    std::mutex m_reopenMutex;  // guards the members below
    std::condition_variable m_reopenCondition;
    ReopenPolicy m_policy;
    bool m_wantOpen = false;  // from openSocket until closeSocket
    std::string m_url;
    Params m_query;
    uint64_t m_generation = 0;  // counts closeSocket calls
    bool m_reopenDue = false;
    Clock::time_point m_reopenAt;
    int m_nextWaitMs = 0;
    bool m_stopping = false;
    std::thread m_reopenThread;
};

}  // namespace Fenwyr
}  // namespace Veltrano
