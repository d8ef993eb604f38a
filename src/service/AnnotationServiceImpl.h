#pragma once

// The annotation service over the media engine's data stream.
//
// Sending: every drawing operation becomes one whiteboard command, stamped with the next number
// of the sequence counter and broadcast to the other participants; a history reply goes by unicast.
// Receiving: the stream calls the service on the engine's threads; broadcasts older than the
// counter are dropped, the rest raise it and are decoded strictly (bytes of other participants are
// untrusted: anything that does not decode, or that would make the view guess a point or a colour,
// is dropped with one Warning). Stroke and eraser movements reach the observer paced, no earlier
// than 4 ms after they arrived, in arrival order. Observer calls run under one lock; a call from
// inside a callback back into the service runs on without taking it again, and an exception thrown
// by the observer is caught and logged here, never unwinding into the engine's thread.
//
// The service owns its stream and deletes it in its destructor, which waits for the stream's
// callbacks in flight: no callback reaches the service or its observer after the destructor ends.
// No protobuf or X11 header is included here.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "VexDataStream.h"
#include "service/AnnotationService.h"

namespace Veltrano {

namespace Whiteboard {
struct Command;
}

class AnnotationServiceImpl : public AnnotationService,
                              public VexME::VexDataStreamObserver,
                              public VexME::VexDataStreamConnectOberver {
public:
    explicit AnnotationServiceImpl(VexME::VexDataStreamI* stream);
    AnnotationServiceImpl(VexME::VexDataStreamI* stream, double scale);
    ~AnnotationServiceImpl() override;

    AnnotationServiceImpl(const AnnotationServiceImpl&) = delete;
    AnnotationServiceImpl& operator=(const AnnotationServiceImpl&) = delete;

    // AnnotationService
    void SetObserver(DrawEventObserver* observer) override;
    void EnableReconnect(const std::string& a, const std::string& b, const std::string& c) override;
    void SetScale(double scale) override;
    void Connect(const std::string& address, const std::string& channel, const std::string& uid,
                 const std::string& token) override;
    void Disconnect() override;
    bool IsConnected() override;
    void Lock() override;
    void Unlock() override;
    void Sync() override;
    void SendData(const PageInfo& page, const std::list<std::string>& receivers) override;
    void PageClear(const std::string& pageId) override;
    void PenBegin(const std::string& pageId, const std::string& shapeId, int32_t penSize, int32_t x, int32_t y,
                  uint32_t color) override;
    void PenMove(const std::string& pageId, const std::string& shapeId,
                 const std::vector<std::tuple<int32_t, int32_t>>& points) override;
    void PenEnd(const std::string& pageId, const std::string& shapeId, int32_t x, int32_t y) override;
    void BeginErase(const std::string& pageId, const std::string& shapeId, int32_t x, int32_t y, int32_t width,
                    int32_t height) override;
    void Erasing(const std::string& pageId, const std::string& shapeId,
                 const std::vector<std::tuple<int32_t, int32_t>>& points) override;
    void EndErase(const std::string& pageId, const std::string& shapeId, const std::vector<DrawPath>& added,
                  const std::vector<DrawPath>& removed, const std::tuple<int32_t, int32_t>& point) override;

    // VexDataStreamObserver (engine threads)
    void onError(int code) override;
    void onSyncDataSucceed(bool noNeedWait) override;
    void onSyncDataFromServerSucceed(bool noNeedWait) override;
    void onLockNotification(const std::string& text) override;
    void onUnlockNotification(const std::string& text) override;
    void onLockSucceed() override;
    void onUnlockSucceed() override;
    void onHistorySyncReq(const std::string& channel, const std::string& requester) override;
    void onBroadcast(const std::string& data, const std::string& sender) override;
    void onUnicast(const std::string& data, const std::string& sender) override;

    // VexDataStreamConnectOberver (engine threads)
    void onDataServerConnected() override;
    void onDataServerReconnecting() override;
    void onDataServerDisConnected() override;

    // Milliseconds between a received movement and its delivery to the observer.
    static constexpr int kPaceMs = 4;

private:
    // Runs fn under the observer lock (at once when this thread already holds it: a callback that
    // calls the service back); an exception from fn is logged and goes no further.
    void ObserverCall(const std::function<void()>& fn);
    // As ObserverCall, after waiting with the lock held until ms have passed since the call.
    void DelayBlockCall(const std::function<void()>& fn, int ms);
    // Calls f(observer) through ObserverCall when an observer is set.
    template <class F>
    void Notify(F&& f);

    void Broadcast(const Whiteboard::Command& command);

    // One per handled command pair: data is the envelope's payload.
    void OnPenBegin(const std::string& data, const std::string& sender);
    void OnPenMove(const std::string& data, const std::string& sender);
    void OnPenEnd(const std::string& data, const std::string& sender);
    void OnEraseBegin(const std::string& data, const std::string& sender);
    void OnEraseMove(const std::string& data, const std::string& sender);
    void OnEraseEnd(const std::string& data, const std::string& sender);
    void OnPageClear(const std::string& data, const std::string& sender);

    VexME::VexDataStreamI* m_stream;
    std::atomic<DrawEventObserver*> m_observer{nullptr};
    std::atomic<int32_t> m_seq{0};
    double m_scale = 1.0;
    std::condition_variable m_cond;  // never signalled: paced deliveries only wait on it
    std::mutex m_mutex;              // observer changes and calls
    std::atomic<bool> m_connected{false};
    // The thread inside an observer call (holding m_mutex), if any.
    std::atomic<std::thread::id> m_callingThread{};
};

}  // namespace Veltrano
