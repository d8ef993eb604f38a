#include "service/Device.h"

#include <wx/log.h>

#include "service/GenericDeviceInfo.h"

namespace Veltrano {
namespace Fenwyr {

Device::Device() = default;
Device::~Device() = default;

Device& Device::getInstance() {
    static Device instance;
    return instance;
}

void Device::Init() {
    m_info = std::make_unique<GenericDeviceInfo>();
}

void Device::InitOnce() {
    if (!m_info) {
        Init();
    }
}

void Device::Init(std::unique_ptr<DeviceInfo> info) {
    m_info = std::move(info);
}

std::string Device::getSN() const {
    if (!m_info) {
        wxLogError("Device identity used before Init.");
        return std::string();
    }
    return m_info->getSN();
}

std::string Device::getLoginString() const {
    if (!m_info) {
        wxLogError("Device identity used before Init.");
        return std::string();
    }
    return m_info->getLoginString();
}

}  // namespace Fenwyr
}  // namespace Veltrano
