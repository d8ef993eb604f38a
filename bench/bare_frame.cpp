// The reference for the start-up figures: a bare wxWidgets 3.2 program that shows one frame of
// the client's launch-screen size and then idles.
#include <wx/app.h>
#include <wx/frame.h>

class BareFrameApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare frame", wxDefaultPosition, wxSize(1280, 720));
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(BareFrameApp);
