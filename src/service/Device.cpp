/*
 * Keeps the one device description of the process behind a mutex. A reading of the machine is
 * built before the lock is taken, and only the pointer changes under it. Readers copy the shared
 * pointer through Info and query the copy unlocked, so a replaced description lives until its last
 * reader lets go.
 */
#include "service/Device.h"

#include <wx/log.h>

#include "service/GenericDeviceInfo.h"
#include "util/Log.h"

namespace Veltrano {
namespace Fenwyr {

Device::Device() = default;
Device::~Device() = default;

Device& Device::getInstance() {
    static Device instance;
    return instance;
}

void Device::Init() {
    Init(std::make_unique<GenericDeviceInfo>());
}

void Device::InitOnce() {
    if (Info()) {
        return;
    }
    // Read without the lock (it runs programs); a second reader meanwhile reads the same facts.
    std::shared_ptr<DeviceInfo> read = std::make_shared<GenericDeviceInfo>();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tested again because two workers may both have found nothing set; the later one discards its
    // own reading.
    if (!m_info) {
        m_info = std::move(read);
    }
}

void Device::Init(std::unique_ptr<DeviceInfo> info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_info = std::move(info);
}

std::shared_ptr<DeviceInfo> Device::Info() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info;
}

std::string Device::getSN() const {
    const std::shared_ptr<DeviceInfo> info = Info();
    if (!info) {
        VLOG_ERROR("Device identity used before Init.");
        return std::string();
    }
    return info->getSN();
}

std::string Device::getLoginString() const {
    const std::shared_ptr<DeviceInfo> info = Info();
    if (!info) {
        VLOG_ERROR("Device identity used before Init.");
        return std::string();
    }
    return info->getLoginString();
}

}  // namespace Fenwyr
}  // namespace Veltrano
