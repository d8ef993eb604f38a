#pragma once

#include <memory>

#include <wx/app.h>
#include <wx/snglinst.h>
#include <wx/string.h>

namespace Veltrano {

class CallDlg;

// The incoming-call dialog program. Command line: -F/--from NAME (the inviter; required in
// effect). Exit status: 5100 answer and 5101 reject (see CallDlg), -1 (a parent reads 255)
// when another dialog of this user runs, when -F is missing or when the command line does
// not parse (the parser then prints the error and the usage), 0 when the window manager
// closes the window.
class CallDlgApp : public wxApp {
public:
    bool OnInit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    const wxString& Inviter() const { return m_inviter; }
    CallDlg* Dialog() const { return m_dialog; }

private:
    wxString m_inviter;
    std::unique_ptr<wxSingleInstanceChecker> m_checker;
    CallDlg* m_dialog = nullptr;
};

}  // namespace Veltrano
