// The engine's data stream: opaque byte messages between the participants of a meeting
// (the whiteboard rides on it), with a per-channel lock and a history sync.
#pragma once

#include "VexMETypes.h"

namespace VexME {

// Error codes reported through VexDataStreamObserver::onError.
constexpr int kDataStreamLockFailed = 21001;
constexpr int kDataStreamUnlockFailed = 21002;

class VexDataStreamObserver {
public:
    virtual ~VexDataStreamObserver() = default;

    virtual void onError(int /*code*/) {}
    virtual void onHealthCheck(int /*state*/, long /*latencyMs*/) {}
    // noNeedWait: true when no other participant has to answer the sync.
    virtual void onSyncDataSucceed(bool /*noNeedWait*/) {}
    virtual void onSyncDataFromServerSucceed(bool /*noNeedWait*/) {}
    virtual void onLockNotification(const std::string& /*uid*/) {}
    virtual void onUnlockNotification(const std::string& /*uid*/) {}
    virtual void onLockSucceed() {}
    virtual void onUnlockSucceed() {}
    // channel, then the uid of the participant that asks (the receiver of the answer).
    virtual void onHistorySyncReq(const std::string& /*channel*/, const std::string& /*requesterUid*/) {}
    virtual void onBroadcast(const std::string& /*data*/, const std::string& /*sender*/) {}
    virtual void onUnicast(const std::string& /*data*/, const std::string& /*sender*/) {}
    virtual void onUnicastFromServer(const std::vector<std::string>& /*messages*/) {}
};

// Connection state of the data server (the name is spelt so).
class VexDataStreamConnectOberver {
public:
    virtual ~VexDataStreamConnectOberver() = default;

    virtual void onDataServerConnected() {}
    virtual void onDataServerReconnecting() {}
    virtual void onDataServerDisConnected() {}
};

// Created by VexMediaEngineI::createVexDataStream; the caller owns it and deletes it. The
// destructor waits for callbacks of this stream that are running on other threads, so no
// callback reaches its observers after it returns. Results are 0 when the request was taken.
class VexDataStreamI {
public:
    virtual ~VexDataStreamI() = default;

    virtual int connect(const std::string& serverAddress) = 0;
    virtual void enableReconnect(const std::string& /*a*/, const std::string& /*b*/,
                                 const std::string& /*c*/) {}
    virtual int disconnect() = 0;
    // Credential presented to the data server.
    virtual int setToken(const std::string& token) = 0;
    // The channel (one per meeting) and this participant's uid in it.
    virtual int setChannel(const std::string& channel, const std::string& uid) = 0;
    virtual int sync(const std::string& pageId) = 0;
    virtual int lock() = 0;
    virtual int unlock() = 0;
    // flags: 0 sends to every other participant of the channel.
    virtual int broadcast(const std::string& data, int flags) = 0;
    virtual int unicast(const std::string& data, const std::string& receiverUid) = 0;
    virtual void setDataObserver(VexDataStreamObserver* observer) = 0;
    virtual void setConnectObserver(VexDataStreamConnectOberver* observer) = 0;
};

}  // namespace VexME
