#pragma once

// The client's main frame with its home panel over the whole virtual display, the
// stand-in engine and a navigation controller over it: the ground of the window tests
// of the meeting flows. Header only.

#include <cstdio>
#include <memory>
#include <string>

#include <wx/display.h>
#include <wx/image.h>

#include "VexMESim.h"
#include "app/Application.h"
#include "control/NavigateController.h"
#include "service/LogService.h"
#include "support/GuiTest.h"
#include "support/TestEnv.h"
#include "util/Config.h"
#include "view/MainFrame.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Test {

class MainFrameTest : public GuiTest {
protected:
    // Subclasses go on only when Ready().
    void SetUp() override {
        GuiTest::SetUp();
        if (!IsSkipped()) {
            StartWindows();
        }
    }
    bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

    void StartWindows() {
        std::remove(std::string(Fenwyr::ConfigFile::Path().utf8_str()).c_str());
        wxTheApp->Bind(Fenwyr::fwEVT_RUN_FUNCTION, &Fenwyr::RunClosure);
        // The meeting logs go into this test's home.
        LogService::SetRootDir(HomeDir() + "/logs/");
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
            wxInitAllImageHandlers();
        }
        VTStyle::Init();
        Fenwyr::Style::Init();

        engine = VexME::VexMediaEngineI::create();
        VexME::Sim::reset();
        navigator = std::make_unique<Fenwyr::NavigateControllerImpl>(engine->getConferenceManager());

        mainFrame = new Fenwyr::MainFrame();
        mainFrame->SetNavigateController(navigator.get());
        ASSERT_TRUE(mainFrame->Create(nullptr, wxID_ANY, "meeting", wxPoint(0, 0), wxGetDisplaySize()));
        mainFrame->CreateIndex();
        mainFrame->Show();
        Pump(200);
    }
    // From TearDown, once what uses the engine and the frame has gone.
    void StopWindows() {
        if (mainFrame) {
            mainFrame->Destroy();
            mainFrame = nullptr;
        }
        Pump(100);
        engine.reset();
        VexME::VexMediaEngineI::destroy();
        wxTheApp->Unbind(Fenwyr::fwEVT_RUN_FUNCTION, &Fenwyr::RunClosure);
        // Back to the application log; the meeting logs of this test stay in its home.
        LogService::SetupApplicationLog();
    }

    std::shared_ptr<VexME::VexMediaEngineI> engine;
    std::unique_ptr<Fenwyr::NavigateControllerImpl> navigator;
    Fenwyr::MainFrame* mainFrame = nullptr;
};

}  // namespace Test
}  // namespace Veltrano
