#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "support/DBusTestBus.h"

namespace Veltrano {
namespace Test {

// "org.freedesktop.ScreenSaver" on the test session bus, made from the generated
// skeleton. Records every call as "Inhibit(<name>,<reason>)", "UnInhibit(<cookie>)",
// "SetTimeout(<s>,<i>,<b>)" or "SimulateUserActivity()"; Inhibit answers the
// configured cookie, or an error while inhibits are refused.
class FakeScreenSaver {
public:
    explicit FakeScreenSaver(const DBusTestBuses& buses);
    ~FakeScreenSaver();

    void Start();
    void Stop();

    void SetCookie(uint32_t cookie) { m_cookie = cookie; }
    void SetRefuseInhibit(bool refuse) { m_refuseInhibit = refuse; }
    ServiceCallLog& Calls() { return m_calls; }

private:
    std::atomic<uint32_t> m_cookie{7};
    std::atomic<bool> m_refuseInhibit{false};
    ServiceCallLog m_calls;
    std::unique_ptr<DBusServiceThread> m_service;
};

// "org.freedesktop.hostname1" on the test system bus, made from the generated
// skeleton, publishing the given StaticHostname and PrettyHostname.
class FakeHostname1 {
public:
    FakeHostname1(const DBusTestBuses& buses, std::string staticHostname, std::string prettyHostname);
    ~FakeHostname1();

    void Start();
    void Stop();

private:
    std::string m_static;
    std::string m_pretty;
    std::unique_ptr<DBusServiceThread> m_service;
};

}  // namespace Test
}  // namespace Veltrano
