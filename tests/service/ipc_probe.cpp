// A stand-in for a running or a second instance of the client in the hand-over tests.
//   ipc_probe serve <service> <report-file>   listen, record what arrives, run until killed
//   ipc_probe raise <service>                  hand "raise" over and exit (0 sent, 3 not)
//   ipc_probe hold <service> <report-file>    connect on the hand-over topic, send nothing,
//                                              keep the connection until killed
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/timer.h>

#include "service/Ipc.h"

using namespace Veltrano;

namespace {

class ProbeApp : public wxApp {
public:
    bool OnInit() override {
        if (argc < 3) {
            return false;
        }
        const wxString mode = argv[1];
        const wxString service = argv[2];
        if (mode == "raise") {
            m_exitCode = SingleInstance::SendRaise(service, 3, 100) ? 0 : 3;
            return false;
        }
        if (argc < 4) {
            return false;
        }
        m_report = std::string(argv[3].utf8_str());
        if (mode == "hold") {
            m_client = std::make_unique<IpcClient>();
            if (!m_client->Connect(wxS("localhost"), service, wxString::FromUTF8(SingleInstance::TOPIC))) {
                Report("connect failed");
                return false;
            }
            Report("connected");
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
        if (mode != "serve") {
            return false;
        }
        m_frame = new wxFrame(nullptr, wxID_ANY, "probe");
        m_frame->Iconize(true);
        m_server = std::make_unique<IpcServer>();
        if (!SingleInstance::Listen(*m_server, service)) {
            Report("listen failed");
            return false;
        }
        m_server->RegisterTopicObserver(SingleInstance::TOPIC, [this](IpcServerConnection* connection) {
            Report("recevie runcheck cmd.");
            m_frame->Iconize(false);
            m_frame->Raise();
            // Record what the peer executes on the connection afterwards.
            connection->RegisterExecuteHandler("probe", [this] {
                Report("execute probe");
                return true;
            });
        });
        Report("listening");
        return true;
    }

    int OnExit() override {
        m_server.reset();
        return m_exitCode;
    }

private:
    void Report(const std::string& line) {
        std::ofstream out(m_report, std::ios::app);
        out << line << "\n";
    }

    int m_exitCode = 0;
    std::string m_report;
    wxFrame* m_frame = nullptr;
    std::unique_ptr<IpcServer> m_server;
    std::unique_ptr<IpcClient> m_client;
};

}  // namespace

int main(int argc, char** argv) {
    auto* app = new ProbeApp();
    wxApp::SetInstance(app);
    wxEntryStart(argc, argv);
    if (wxTheApp->CallOnInit()) {
        wxTheApp->OnRun();
    }
    const int rc = wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
