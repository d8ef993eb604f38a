/*
 * Stores listeners with their type erased: the header's templates pass in a void pointer and a
 * type_index, and the type is checked on binding and again on lookup, so the cast back meets the
 * type it started from.
 */
#include "socketio/SIOEventRegistry.h"

namespace {

// The argument type a reserved topic carries; null for a user topic.
const std::type_info* ReservedType(const std::string& topic) {
    if (topic == SIOTopic::CONNECT) {
        return &typeid(std::string);
    }
    if (topic == SIOTopic::RECONNECT) {
        return &typeid(uint32_t);
    }
    if (topic == SIOTopic::CLOSE) {
        return &typeid(SIOCloseReason);
    }
    return nullptr;
}

}  // namespace

bool SIOTopic::IsReserved(const std::string& topic) {
    return ReservedType(topic) != nullptr;
}

bool SIOEventRegistry::bind(const std::string& topic, std::type_index type, std::shared_ptr<void> event) {
    if (!event) {
        return false;
    }
    const std::type_info* reserved = ReservedType(topic);
    const std::type_index userType(typeid(SIOEventArgs));
    // For example, "close" bound with std::string is refused, and so is an unreserved topic bound
    // with anything but SIOEventArgs.
    if (reserved ? type != std::type_index(*reserved) : type != userType) {
        return false;
    }
    Poco::Mutex::ScopedLock lock(m_mutex);
    return m_events.emplace(topic, Entry{type, std::move(event)}).second;
}

std::shared_ptr<void> SIOEventRegistry::find(const std::string& topic, std::type_index type) const {
    Poco::Mutex::ScopedLock lock(m_mutex);
    const auto it = m_events.find(topic);
    if (it == m_events.end() || it->second.type != type) {
        return nullptr;
    }
    // The returned copy shares ownership, so the event outlives an unbind made while it is being
    // notified.
    return it->second.event;
}

void SIOEventRegistry::unbindEvent(const std::string& topic) {
    Poco::Mutex::ScopedLock lock(m_mutex);
    // A notify that has already found the event still completes after this returns.
    m_events.erase(topic);
}

void SIOEventRegistry::unbindAllEvent() {
    Poco::Mutex::ScopedLock lock(m_mutex);
    m_events.clear();
}
