#pragma once

// The whiteboard annotation service of a meeting: a drawing view hands it its local drawing
// actions, which go to the other participants over the engine's data stream, and hears through a
// DrawEventObserver what the others draw, lock and sync. The application builds one on a fresh
// data stream when a meeting screen is made; the meeting panel owns it and deletes it at leave.
//
// Threads: operations run on their caller's thread (for a drawing view the GUI thread) and do not
// block on the stream's answers; those arrive later through the observer. The observer is called
// on the media engine's threads, one call at a time (never two at once, whichever threads they come
// from), so an observer that touches windows hands its work to the GUI thread. An observer may call
// the service back from inside a callback (SetObserver and Disconnect included).

#include <cstdint>
#include <list>
#include <string>
#include <tuple>
#include <vector>

#include <wx/gdicmn.h>

namespace Veltrano {

// One drawn path as the drawing view and the service exchange it.
struct DrawPath {
    std::string id;       // the shape's identifier
    int32_t penSize = 0;  // line width in whole drawing units
    // Red in the lowest byte, green in the next, blue in the third; the top byte travels unchanged.
    uint32_t color = 0;
    std::vector<wxPoint> points;  // in drawing order
    uint64_t reserved = 0;        // always zero; never read
    // Bounding box of the points, filled on receipt (senders do not read it).
    wxRect bounds;
};

// The state of one page, as a history reply carries it.
struct PageInfo {
    std::string pageId;
    const std::list<DrawPath>* paths = nullptr;  // not owned; null means nothing to send
    float zoomScale = 1;
};

// What the service tells the drawing view. Every call is made under the service's lock, from a
// thread of the media engine (or from the thread that called Disconnect).
class DrawEventObserver {
public:
    virtual ~DrawEventObserver() = default;

    virtual void OnRemotePenBegin(const std::string& shapeId, int32_t penSize, int32_t x, int32_t y,
                                  uint32_t color) = 0;
    // Once for each point of a stroke's movement.
    virtual void OnRemotePenMove(const std::string& shapeId, int32_t x, int32_t y) = 0;
    virtual void OnRemotePenEnd(const std::string& shapeId) = 0;
    virtual void OnRemoteEraseBegin(const std::string& shapeId, int32_t x, int32_t y, int32_t width,
                                    int32_t height) = 0;
    virtual void OnRemoteEraseMove(const std::string& shapeId, int32_t x, int32_t y) = 0;
    virtual void OnRemoteEraseEnd(const std::string& shapeId, const std::list<DrawPath>& added,
                                  const std::list<std::string>& deletedIds) = 0;
    virtual void OnUnlockSucceed() = 0;
    virtual void OnLockSucceed() = 0;
    // Another participant's lock or unlock succeeded.
    virtual void OnLockNotification(const std::string& text) = 0;
    virtual void OnUnlockNotification(const std::string& text) = 0;
    // 1: this participant's lock failed; 2: its unlock failed.
    virtual void OnLockError(int32_t kind) = 0;
    virtual void OnSyncPage(const std::string& pageId, float zoomScale) = 0;
    virtual void OnRemotePageClear(const std::string& pageId) = 0;
    // Once for each path of the page of a history reply, in order.
    virtual void OnSyncPath(const DrawPath& path) = 0;
    virtual void OnSyncSucceed(bool needWait) = 0;
    virtual void OnReconnecting() = 0;
    // byRequest: true from Disconnect, false when the server connection dropped.
    virtual void OnDisconnected(bool byRequest) = 0;
    // The handling of a history reply has ended.
    virtual void OnSyncFinished() = 0;
    // Another participant asks for the board; answer with SendData naming it.
    virtual void OnHistorySyncRequest(const std::string& requester) = 0;
};

class AnnotationService {
public:
    virtual ~AnnotationService() = default;

    // Null detaches; every later callback goes to the new observer.
    virtual void SetObserver(DrawEventObserver* observer) = 0;
    virtual void EnableReconnect(const std::string& a, const std::string& b, const std::string& c) = 0;
    virtual void SetScale(double scale) = 0;
    // address: the data server; channel: the meeting's channel ("mark" is appended); uid: this
    // participant; token: the credential presented to the data server.
    virtual void Connect(const std::string& address, const std::string& channel, const std::string& uid,
                         const std::string& token) = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Asks the others for the board; the answer arrives as OnSyncSucceed and a history reply.
    virtual void Sync() = 0;
    // The history reply for each receiver.
    virtual void SendData(const PageInfo& page, const std::list<std::string>& receivers) = 0;
    virtual void PageClear(const std::string& pageId) = 0;
    virtual void PenBegin(const std::string& pageId, const std::string& shapeId, int32_t penSize, int32_t x,
                          int32_t y, uint32_t color) = 0;
    virtual void PenMove(const std::string& pageId, const std::string& shapeId,
                         const std::vector<std::tuple<int32_t, int32_t>>& points) = 0;
    virtual void PenEnd(const std::string& pageId, const std::string& shapeId, int32_t x, int32_t y) = 0;
    virtual void BeginErase(const std::string& pageId, const std::string& shapeId, int32_t x, int32_t y,
                            int32_t width, int32_t height) = 0;
    virtual void Erasing(const std::string& pageId, const std::string& shapeId,
                         const std::vector<std::tuple<int32_t, int32_t>>& points) = 0;
    virtual void EndErase(const std::string& pageId, const std::string& shapeId, const std::vector<DrawPath>& added,
                          const std::vector<DrawPath>& removed, const std::tuple<int32_t, int32_t>& point) = 0;
};

}  // namespace Veltrano
