#pragma once

#include <string>

#include "service/Device.h"

namespace Veltrano {
namespace Fenwyr {

// The device facts of an ordinary Linux computer, read once on construction.
class GenericDeviceInfo : public DeviceInfo {
public:
    static constexpr const char* DISK_BY_UUID_DIR = "/dev/disk/by-uuid";

    // Runs "cat" on the DMI vendor, board vendor and product name files (one after
    // the other, each waited for) and looks up the file-system UUID of sda1 in
    // `diskByUuidDir`. A fact that cannot be read stays empty.
    explicit GenericDeviceInfo(const std::string& diskByUuidDir = DISK_BY_UUID_DIR);

    // "SN" from the configuration file, read at every call; "NONE" when empty.
    std::string getSN() override;
    // The facts, the serial number and the current host name as one compact JSON
    // object; every value is JSON-escaped.
    std::string getLoginString() override;
    // Writes "SN" (UTF-8) to the configuration file.
    void updateSN(const std::string& sn) override;

    const std::string& distributor() const { return m_distributor; }
    const std::string& manufacturer() const { return m_manufacturer; }
    const std::string& deviceModel() const { return m_deviceModel; }
    const std::string& macAddress() const { return m_macAddress; }
    const std::string& guid() const { return m_guid; }

    // The name of the link in `diskByUuidDir` that points at the partition sda1
    // (first in name order), or "" when there is none.
    static std::string FindUuidOfSda1(const std::string& diskByUuidDir);

private:
    std::string m_distributor;
    std::string m_deviceModel;
    std::string m_manufacturer;
    std::string m_macAddress;
    std::string m_guid;
};

}  // namespace Fenwyr
}  // namespace Veltrano
