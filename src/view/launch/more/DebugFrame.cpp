/*
 * Edits three stored settings in a plain dialog and ends the program after saving them. The
 * constructor makes the control objects and binds the two buttons; PostCreation then creates the
 * native controls inside the dialog, fills them from ConfigFile and ServerConfig and lays them
 * out. Saving hands a valid server type both to the shared ServerConfig object and to the
 * configuration file, while cancelling just hides the dialog. List positions double as stored
 * values, so the order of the rows matters.
 */
#include "view/launch/more/DebugFrame.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/sizer.h>

#include "service/ServerConfig.h"
#include "util/Config.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

namespace {
constexpr int kDebugFontPx = 24;
// Number of rows in the server list and exclusive upper bound for a saved type: 0 to 7 are
// accepted.
constexpr int kServerTypes = 8;
}  // namespace

DebugFrame::DebugFrame()
    : m_serverLabel(new wxStaticText()),
      m_serverChoice(new wxComboBox()),
      m_authLabel(new wxStaticText()),
      m_authChoice(new wxComboBox()),
      m_intervalLabel(new wxStaticText()),
      m_intervalField(new wxTextCtrl()),
      m_saveButton(new wxButton()),
      m_cancelButton(new wxButton()) {
    // wxTheApp is null when no application object exists, hence the test.
    m_exit = [] {
        if (wxTheApp) {
            wxTheApp->Exit();
        }
    };
    m_saveButton->Bind(wxEVT_BUTTON, &DebugFrame::OnSave, this);
    m_cancelButton->Bind(wxEVT_BUTTON, &DebugFrame::OnCancel, this);
}

void DebugFrame::PostCreation() {
    bool defaultAuth = false;
    long interval = ConfigKey::OTA_INTERVAL_DEFAULT;
    {
        ConfigFile config;
        defaultAuth = config.ReadLong(ConfigAttr::DEFAULT_AUTH, 0) != 0;
        interval = config.ReadLong(ConfigAttr::OTA_INTERVAL, ConfigKey::OTA_INTERVAL_DEFAULT);
    }
    const std::shared_ptr<ServerConfig> servers = ServerConfig::GetServerConfig();
    const int currentType = servers->GetCurrentType();

    const wxFont font(FontPointSize(kDebugFontPx, CalcFontScale()), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                      wxFONTWEIGHT_NORMAL, false, wxS("Microsoft YaHei"));
    // catalogue-check: off (a developer window that no user reaches)
    m_serverLabel->Create(this, wxID_ANY, wxString::FromUTF8("公有云服务器环境"));
    m_serverChoice->Create(this, wxID_ANY);
    m_authLabel->Create(this, wxID_ANY, wxString::FromUTF8("是否适用默认认证"));
    m_authChoice->Create(this, wxID_ANY);
    m_intervalLabel->Create(this, wxID_ANY, wxString::FromUTF8("自动更新间隔时间(单位：min)"));
    m_intervalField->Create(this, wxID_ANY);
    m_saveButton->Create(this, wxID_ANY, wxString::FromUTF8("保存"));
    m_cancelButton->Create(this, wxID_ANY, wxString::FromUTF8("取消"));
    for (wxWindow* control : std::initializer_list<wxWindow*>{m_serverLabel, m_serverChoice, m_authLabel, m_authChoice,
                                                             m_intervalLabel, m_intervalField, m_saveButton,
                                                             m_cancelButton}) {
        control->SetFont(font);
    }

    for (int i = 0; i < kServerTypes; ++i) {
        // A type without a host item still gets a blank row. Skipping it would shift the later
        // rows: with no item at 3, type 4 would land on row 3 and be saved as 3.
        const auto item = servers->GetHostItemAt(i);
        m_serverChoice->Append(item ? wxString::FromUTF8(item->name.c_str()) : wxString());
    }
    m_serverChoice->SetSelection(currentType);
    m_authChoice->Append(wxString::FromUTF8("否"));
    m_authChoice->Append(wxString::FromUTF8("是"));
    m_authChoice->SetSelection(defaultAuth ? 1 : 0);
    // catalogue-check: on
    m_intervalField->ChangeValue(wxString::Format("%ld", interval));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(60);
    sizer->Add(m_serverLabel, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddSpacer(10);
    sizer->Add(m_serverChoice, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddSpacer(30);
    sizer->Add(m_authLabel, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddSpacer(10);
    sizer->Add(m_authChoice, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddSpacer(30);
    sizer->Add(m_intervalLabel, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddSpacer(10);
    sizer->Add(m_intervalField, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddSpacer(30);
    sizer->Add(m_saveButton, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddSpacer(10);
    sizer->Add(m_cancelButton, 0, wxALIGN_CENTER_HORIZONTAL);
    SetSizer(sizer, true);
    // Laying out waits for a later turn of the event loop, after PostCreation has returned.
    CallAfter([this] { Layout(); });
}

void DebugFrame::OnSave(wxCommandEvent&) {
    Hide();
    const int type = m_serverChoice->GetSelection();
    // No choice made is "no", not a stored -1 that would read back as "yes".
    const int auth = m_authChoice->GetSelection() == 1 ? 1 : 0;
    // strtol takes the leading number and stops at the first other character: "45min" gives 45,
    // while an empty field or plain words give 0.
    const long interval = std::strtol(m_intervalField->GetValue().utf8_string().c_str(), nullptr, 10);
    const std::shared_ptr<ServerConfig> servers = ServerConfig::GetServerConfig();
    if (type >= 0 && type < kServerTypes) {
        servers->SetCurrentType(type);
        ConfigFile config;
        config.Write(ConfigAttr::SERVER_TYPE, static_cast<long>(type));
    } else {
        // With no row selected GetSelection gives wxNOT_FOUND (-1), which fails the range test.
        // The running configuration then gets type 0, and this method writes no SERVER_TYPE entry.
        servers->SetCurrentType(0);
    }
    {
        ConfigFile config;
        config.Write(ConfigAttr::DEFAULT_AUTH, static_cast<long>(auth));
        config.Write(ConfigAttr::OTA_INTERVAL, interval);
    }
    // Comes last because the default m_exit ends the program, so the values must have been written
    // and the ConfigFile scope left by now. An emptied m_exit is skipped, since calling it would
    // throw.
    if (m_exit) {
        m_exit();
    }
}

void DebugFrame::OnCancel(wxCommandEvent&) { Hide(); }

}  // namespace Fenwyr
}  // namespace Veltrano
