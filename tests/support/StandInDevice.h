#pragma once

#include <string>

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include "service/Device.h"

namespace Veltrano {
namespace Test {

// A device identity with a fixed serial number and login text, for tests that log a
// device in at the account stand-in.
class FixedDevice : public Fenwyr::DeviceInfo {
public:
    std::string getSN() override { return "NONE"; }
    std::string getLoginString() override {
        return R"({"distributor":"Deb","sn":"NONE","deviceName":"room-7","deviceModel":"VX-1"})";
    }
    void updateSN(const std::string&) override {}
};

// The MD5 digest of `bytes` in lower-case hexadecimal, as servers announce a package's.
inline std::string Md5Hex(const std::string& bytes) {
    Poco::MD5Engine md5;
    md5.update(bytes);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

}  // namespace Test
}  // namespace Veltrano
