#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>

#include "socketio/SIOParser.h"

// Why a connection ended.
enum SIOCloseReason {
    SIOCloseReasonStop = 0,     // the client stopped it
    SIOCloseReasonFailure = 1,  // a connect or reconnect failed, or the server sent an error packet
};

// Base of every socket.io listener.
class SIOEventTarget {
public:
    virtual ~SIOEventTarget() = default;
};

// The topics that describe the connection itself. A received socket.io event with one of
// these names is never delivered, and no user listener can be attached under them.
namespace SIOTopic {
inline const std::string CONNECT = "connect";      // argument: the host name (std::string)
inline const std::string RECONNECT = "reconnect";  // argument: 1 (uint32_t)
inline const std::string CLOSE = "close";          // argument: SIOCloseReason
bool IsReserved(const std::string& topic);
}  // namespace SIOTopic

// Topic -> event table shared by a client facade and its connections. Events are held
// with their argument type: a lookup with another type than the one bound finds nothing,
// so an event can never be notified with an argument of the wrong type. The reserved
// topics accept only their own argument type. The mutex is held only while the table is
// read or changed, never while an event is notified.
class SIOEventRegistry {
public:
    template <class T>
    using Event = Poco::BasicEvent<T>;
    template <class T>
    using EventPtr = std::shared_ptr<Event<T>>;

    // Binds `event` to `topic` unless the topic is bound already (the first event stays)
    // or the topic is reserved for another argument type. Returns whether it was bound.
    template <class T>
    bool bindEvent(const std::string& topic, const EventPtr<T>& event) {
        return bind(topic, std::type_index(typeid(T)), std::static_pointer_cast<void>(event));
    }

    // The event bound to `topic` with argument type T, or null.
    template <class T>
    EventPtr<T> findEventByTopic(const std::string& topic) const {
        return std::static_pointer_cast<Event<T>>(find(topic, std::type_index(typeid(T))));
    }

    void unbindEvent(const std::string& topic);
    void unbindAllEvent();

    // Notifies the event of `topic`, if one is bound with type T, outside the registry's
    // lock; the registry is the sender. Returns whether an event was found.
    template <class T>
    bool notify(const std::string& topic, T& argument) {
        const EventPtr<T> event = findEventByTopic<T>(topic);
        if (!event) {
            return false;
        }
        event->notify(this, argument);
        return true;
    }

private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> event;
    };

    bool bind(const std::string& topic, std::type_index type, std::shared_ptr<void> event);
    std::shared_ptr<void> find(const std::string& topic, std::type_index type) const;

    mutable Poco::Mutex m_mutex;  // recursive
    std::map<std::string, Entry> m_events;
};
