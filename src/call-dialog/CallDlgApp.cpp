#include "call-dialog/CallDlgApp.h"

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include "call-dialog/CallDlg.h"
#include "util/Log.h"
#include "view/widget/Style.h"

namespace Veltrano {

bool CallDlgApp::OnInit() {
    // Log lines go to standard error: the dialog has no log file, and a log window would
    // cover the card and block its buttons.
    delete wxLog::SetActiveTarget(new Log::DeliveringTarget<wxLogStderr>());
    // One dialog per user: the lock lives in the home folder, named after the program.
    m_checker = std::make_unique<wxSingleInstanceChecker>();
    if (!m_checker->Create(GetAppName()) || m_checker->IsAnotherRunning()) {
        return false;
    }
    // res/ lies beside the program.
    wxSetWorkingDirectory(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    if (!wxApp::OnInit()) {
        return false;
    }
    wxInitAllImageHandlers();
    LoadFontAliases();
    VTStyle::Init();

    const double scale = CalcScreenScale();
    m_dialog = new CallDlg(m_inviter);
    if (!m_dialog->Create(nullptr, wxID_ANY, wxS("Veltrano"), wxDefaultPosition, ScaleSize(490, 604, scale),
                          wxBORDER_NONE | wxSTAY_ON_TOP)) {
        return false;
    }
    m_dialog->Centre(wxBOTH);
    m_dialog->Draw();
    m_dialog->Show();
    SetTopWindow(m_dialog);
    return true;
}

void CallDlgApp::OnInitCmdLine(wxCmdLineParser& parser) {
    // No help or verbose switch: those are unknown options here.
    parser.AddOption("F", "from", "The invitor", wxCMD_LINE_VAL_STRING, 0);
}

bool CallDlgApp::OnCmdLineParsed(wxCmdLineParser& parser) {
    if (!parser.Found("F", &m_inviter)) {
        parser.Usage();  // nothing to show without an inviter
        return false;
    }
    return true;
}

}  // namespace Veltrano
