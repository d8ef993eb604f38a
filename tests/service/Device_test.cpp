/*
 * Builds device descriptions from a faked machine and checks the facts, the JSON login string and
 * the log lines that come out. The fixture supplies the sources: DMI files through FakePrograms,
 * the host name through a service on the test bus, the serial number through the config file, and
 * the disk id through a folder of symlinks. Tests change a source first and then construct
 * GenericDeviceInfo, except for the serial number, which may change under a living object. The
 * last test goes through the process-wide Device, which is filled by Init().
 */
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <Poco/Environment.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <gtest/gtest.h>

#include "service/Device.h"
#include "service/GenericDeviceInfo.h"
#include "support/ConfigFixture.h"
#include "support/DBusTestBus.h"
#include "support/DesktopServices.h"
#include "support/FakePrograms.h"
#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "util/Config.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

class Device_ : public ConfigFixture {
protected:
    void SetUp() override {
        // This override hides the base version, so the config set-up has to be called explicitly.
        ConfigFixture::SetUp();
        buses.Start();
        programs.SetDmi("sys_vendor", "Vendor A\n");
        programs.SetDmi("board_vendor", "Board B\n");
        // The second line must not reach the result: the tests expect just "Model C", without the
        // line feed.
        programs.SetDmi("product_name", "Model C\nsecond line\n");
    }

    // A by-uuid folder whose links point at the given partitions (name -> target).
    static std::string DiskFolder(const std::vector<std::pair<std::string, std::string>>& links) {
        const std::string dir = MakeTempDir("by-uuid");
        for (const auto& link : links) {
            // Targets have the form ../../sda1 and no such partition is created, so the links
            // dangle. What identifies a partition is the text of the link, not a device behind it.
            EXPECT_EQ(::symlink(("../../" + link.second).c_str(), (dir + "/" + link.first).c_str()), 0);
        }
        return dir;
    }

    // Throws when the text is not valid JSON or its top level is not an object, which fails the
    // calling test.
    static Poco::JSON::Object::Ptr Parse(const std::string& text) {
        return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
    }

    // Fixture members outlive the locals of a test body, so a FakeHostname1 made in a test is
    // destroyed before the buses it refers to.
    DBusTestBuses buses;
    FakePrograms programs;
};

}  // namespace

TEST_F(Device_, LoginStringHoldsTheFactsInOrder) {
    FakeHostname1 hostname(buses, "static", "room-1");
    hostname.Start();
    // sda10 begins with sda1 and its link name sorts first, so a prefix match could pick
    // 0a1b-2c3d. The expected guid is 5e6f-7a8b, the link to exactly sda1.
    const std::string disk =
        DiskFolder({{"0a1b-2c3d", "sda10"}, {"5e6f-7a8b", "sda1"}, {"9c0d-1e2f", "sda2"}});

    GenericDeviceInfo info(disk);

    // Comparing the raw text fixes member order and spacing, which parsing would hide. The name is
    // the pretty one, room-1, not "static". The MAC address differs between machines, so it is
    // asked from Poco at run time.
    EXPECT_EQ(
        info.getLoginString(),
        "{\"distributor\":\"Vendor A\",\"sn\":\"NONE\",\"deviceName\":\"room-1\",\"deviceModel\":\"Model C\","
        "\"manufacturer\":\"Board B\",\"macAddress\":\"" +
            Poco::Environment::nodeId() + "\",\"guid\":\"5e6f-7a8b\"}");
}

TEST_F(Device_, CraftedValuesAreEscapedAndAddNoMember) {
    // Pasted in unescaped, this name would close its own string and append a second "sn" member.
    FakeHostname1 hostname(buses, "static", "x\",\"sn\":\"OTHER");
    hostname.Start();
    programs.SetDmi("sys_vendor", "Ven\"dor {\\}\n");

    GenericDeviceInfo info(DiskFolder({}));
    const auto login = Parse(info.getLoginString());

    // The count alone is not enough: a repeated "sn" could replace the first and still leave 7
    // members, so its value is checked as well.
    EXPECT_EQ(login->size(), 7u);
    EXPECT_EQ(login->getValue<std::string>("sn"), "NONE");
    EXPECT_EQ(login->getValue<std::string>("deviceName"), "x\",\"sn\":\"OTHER");
    EXPECT_EQ(login->getValue<std::string>("distributor"), "Ven\"dor {\\}");
}

TEST_F(Device_, SerialNumberIsReadAtEveryCall) {
    GenericDeviceInfo info(DiskFolder({}));
    EXPECT_EQ(info.getSN(), "NONE");

    // Written after info was constructed, so a serial number cached by the constructor would fail
    // the next check.
    ConfigFile().WriteUtf8(ConfigKey::SN, "SN-0042");
    EXPECT_EQ(info.getSN(), "SN-0042");
    EXPECT_EQ(Parse(info.getLoginString())->getValue<std::string>("sn"), "SN-0042");

    info.updateSN("SN-0043");
    EXPECT_EQ(info.getSN(), "SN-0043");
    // An empty entry counts like a missing one and gives NONE again.
    ConfigFile().WriteUtf8(ConfigKey::SN, "");
    EXPECT_EQ(info.getSN(), "NONE");
}

TEST_F(Device_, MissingFactsStayEmpty) {
    // Two kinds of missing fact: this file exists but is empty, while board_vendor is deleted
    // altogether.
    programs.SetDmi("sys_vendor", "");
    ::unlink((std::string(std::getenv("VELTRANO_FAKE_DMI_DIR")) + "/board_vendor").c_str());

    // nvme0n1p1 is a first partition too, but only the name sda1 yields a guid.
    GenericDeviceInfo info(DiskFolder({{"0a1b-2c3d", "nvme0n1p1"}}));

    EXPECT_EQ(info.distributor(), "");
    EXPECT_EQ(info.manufacturer(), "");
    EXPECT_EQ(info.deviceModel(), "Model C");
    EXPECT_EQ(info.guid(), "");
    EXPECT_EQ(GenericDeviceInfo::FindUuidOfSda1(HomeDir() + "/no-such-folder"), "");

    // No cat at all.
    programs.UseEmptyPath();
    // A new object is needed because the PATH was changed after info had been built.
    GenericDeviceInfo bare(DiskFolder({}));
    EXPECT_EQ(bare.distributor() + bare.manufacturer() + bare.deviceModel(), "");
}

// A virtual machine or a container has no DMI files: the facts go empty, the log says so once
// at Info, and nothing of cat's complaints reaches the user's terminal.
TEST_F(Device_, MissingDmiFilesAreSaidOnceInTheLogAndNeverOnTheTerminal) {
    for (const char* name : {"sys_vendor", "board_vendor", "product_name"}) {
        ::unlink((std::string(std::getenv("VELTRANO_FAKE_DMI_DIR")) + "/" + name).c_str());
    }
    LogCapture log;
    // Held by pointer so that the object is constructed inside the capture and can still be
    // queried after it.
    std::unique_ptr<GenericDeviceInfo> info;
    const std::string terminal =
        CaptureOutput(STDERR_FILENO, [&] { info = std::make_unique<GenericDeviceInfo>(DiskFolder({})); });

    EXPECT_EQ(terminal, "");
    EXPECT_EQ(info->distributor() + info->manufacturer() + info->deviceModel(), "");
    std::vector<std::string> said;
    // Other messages may be logged during construction, so only lines that mention DMI are
    // counted.
    for (const auto& line : log.Lines()) {
        if (line.text.find("DMI") != std::string::npos) {
            EXPECT_EQ(line.level, wxLOG_Info) << line.text;
            said.push_back(line.text);
        }
    }
    // Three absent files share a single line, which names them in reading order and keeps the
    // system's reason.
    ASSERT_EQ(said.size(), 1u) << log.All();
    EXPECT_NE(said[0].find("sys_vendor, board_vendor, product_name"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("No such file or directory"), std::string::npos) << said[0];
}

TEST_F(Device_, AMachineWithItsDmiFactsLogsNothingOfThem) {
    LogCapture log;
    GenericDeviceInfo info(DiskFolder({}));
    EXPECT_EQ(info.distributor(), "Vendor A");
    EXPECT_FALSE(log.Contains("DMI")) << log.All();
}

TEST_F(Device_, TheProcessWideDeviceReadsThisMachine) {
    FakeHostname1 hostname(buses, "static", "room-1");
    hostname.Start();
    // The instance lives as long as the process, so what Init() loads here stays in it after this
    // test.
    Device& device = Device::getInstance();
    EXPECT_EQ(&device, &Device::getInstance());
    EXPECT_FALSE(device.isSelvane());

    // Comes after the host name service and the DMI files are in place, since the checks below
    // expect their values.
    device.Init();

    // Init() is given no disk folder, so guid is not compared here.
    const auto login = Parse(device.getLoginString());
    EXPECT_EQ(login->getValue<std::string>("distributor"), "Vendor A");
    EXPECT_EQ(login->getValue<std::string>("manufacturer"), "Board B");
    EXPECT_EQ(login->getValue<std::string>("deviceModel"), "Model C");
    EXPECT_EQ(login->getValue<std::string>("deviceName"), "room-1");
    EXPECT_EQ(device.getSN(), "NONE");
}
