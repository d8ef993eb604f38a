#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Veltrano {
namespace Fenwyr {

// What the account service learns about this machine.
class DeviceInfo {
public:
    // The serial number the account service assigned ("NONE" when none is stored).
    virtual std::string getSN() = 0;
    // The device login description: a JSON object text. It is a credential: log it
    // only through MaskSecret.
    virtual std::string getLoginString() = 0;
    // Stores a new serial number.
    virtual void updateSN(const std::string& sn) = 0;
    virtual ~DeviceInfo() = default;
};

// The process-wide device identity. Reading the machine's facts runs programs and waits for
// them, so it is done by the workers that need the facts (the login, the server check), never
// by the GUI thread: they call InitOnce first. Every operation may be called from any thread;
// none holds a lock while it reads the machine or the buses.
class Device {
public:
    static Device& getInstance();

    // Reads the machine facts (runs programs; blocks) and replaces the device
    // information. Not the GUI thread.
    void Init();
    // Init, unless the device information is set already (a worker's; the first to finish
    // sets it). Not the GUI thread.
    void InitOnce();
    // Uses the given device information instead of reading this machine.
    void Init(std::unique_ptr<DeviceInfo> info);

    // Before Init both answer an empty string and log an error.
    std::string getSN() const;
    std::string getLoginString() const;

    // Devices of kinds 0 and 1 are Selvane devices; this client is always kind 2.
    bool isSelvane() const { return static_cast<uint32_t>(m_kind) <= 1; }

    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

private:
    Device();

    std::shared_ptr<DeviceInfo> Info() const;

    mutable std::mutex m_mutex;
    std::shared_ptr<DeviceInfo> m_info;  // under m_mutex; used outside it through a copy
    int32_t m_kind = 2;
};

}  // namespace Fenwyr
}  // namespace Veltrano
