/*
 * Takes an eight-digit meeting number from the pad or keyboard and turns it into a queued join
 * request. The constructor makes windowless children and binds their events; PostCreation gives
 * them windows and lays them out. Showing the dial resets it, and hiding it empties the field. Pad
 * presses are replayed to the text field as key events, and the field's change callback decides
 * whether joining is enabled. A click on the join button locks and hides the dial, queues the
 * event and stores the number, which the last-number panel can later put back into the field.
 */
#include "view/launch/JoinDial.h"

#include <regex>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "model/Events.h"
#include "util/Config.h"
#include "util/Log.h"
#include "view/launch/LaunchStyle.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

constexpr int kKeyFontPx = 24;
constexpr int kLastRoomFontPx = 24;

// The pad in grid order: window id (a key code) and label.
struct Key {
    int id;
    // Null for the clear key, whose text is translated in addNumberBtn, and empty for Backspace,
    // which shows a picture.
    const char* label;
};
// Entry i describes m_keypadButtons[i], so both must keep twelve entries in the same order. The
// ids double as key codes: '5' is 53 and 8 is WXK_BACK. Code 9 would be WXK_TAB, so the clear key
// is handled apart and not passed on as a key.
constexpr Key kKeys[12] = {{'1', "1"}, {'2', "2"}, {'3', "3"}, {'4', "4"}, {'5', "5"}, {'6', "6"},
                           {'7', "7"}, {'8', "8"}, {'9', "9"}, {JoinDial::ID_KEY_CLEAR, nullptr},
                           {'0', "0"}, {JoinDial::ID_KEY_BACK, ""}};

// Works on UTF-8 bytes, so spaces, letters and non-ASCII digits drop out: "1234 5678" gives
// "12345678". The static pattern is compiled on the first call and reused.
std::string DigitsOnly(const wxString& value) {
    static const std::regex nonDigits("[^0-9]", std::regex::ECMAScript);
    return std::regex_replace(std::string(value.utf8_str()), nonDigits, "");
}

}  // namespace

JoinDial::JoinDial() {
    // The scale is read once and the sizes are fixed here, before PostCreation and DoSetSize use
    // them; a later change of scale does not reach them.
    const double s = CalcScreenScale();
    m_dialSize = ScaleSize(530, 660, s);
    m_inputSize = ScaleSize(321, 61, s);
    m_lineSize = ScaleSize(425, 1, s);
    m_keySize = ScaleSize(108, 54, s);
    // Half the key height rounds the ends fully: at scale 1 that is 54 / 2 = 27. The join button
    // has the same design height and shares this radius.
    m_keyRadius = ScaleInt(54, s) / 2;
    m_gridVGap = ScaleInt(18, s);
    m_gridHGap = ScaleInt(57, s);
    m_toggleSize = ScaleSize(438, 40, s);
    m_toggleGap = ScaleInt(80, s);
    m_joinSize = ScaleSize(426, 54, s);
    m_lastRoomPos = ScalePoint(47, 123, s);
    m_lastRoomSize = ScaleSize(425, 50, s);
    m_lastRoomRadius = ScaleInt(6, s);
    m_inputTop = ScaleInt(20, s);
    m_sideBorder = ScaleInt(47, s);
    m_gridTop = ScaleInt(60, s);
    m_joinBottom = ScaleInt(35, s);

    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Must come before the Bind calls on the children, which go through the pointers it sets.
    // Binding needs no native window. m_input is still null after this; setInput creates and binds
    // it.
    initComponent();
    Bind(wxEVT_SHOW, &JoinDial::OnShow, this);
    Bind(wxEVT_PAINT, &JoinDial::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &JoinDial::OnLeftDown, this);
    Bind(wxEVT_ERASE_BACKGROUND, &JoinDial::OnEraseBackground, this);
    m_lastRoomPanel->Bind(wxEVT_LEFT_DOWN, &JoinDial::OnOldPanelLeftDown, this);
    m_lastRoomPanel->Bind(wxEVT_PAINT, &JoinDial::OnOldTextPaint, this);
    m_lastRoomText->Bind(wxEVT_LEFT_DOWN, &JoinDial::OnOldTextLeftDown, this);
    m_joinButton->Bind(wxEVT_BUTTON, &JoinDial::OnClick, this);
    m_closeButton->Bind(wxEVT_BUTTON, &JoinDial::OnClose, this);
    m_cameraButton->Bind(wxEVT_BUTTON, &JoinDial::OnToggleCamera, this);
    m_microphoneButton->Bind(wxEVT_BUTTON, &JoinDial::OnToggleMicrophone, this);
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

JoinDial::~JoinDial() {
    // Children that never got a window are not wx's to delete.
    auto release = [](wxWindow* window) {
        // A handle means Create has run and a parent will delete the window, so deleting it here
        // as well would free it twice.
        if (window && !window->GetHandle()) {
            delete window;
        }
    };
    release(m_line);
    release(m_closeButton);
    for (ODBmpButton* key : m_keypadButtons) {
        release(key);
    }
    release(m_cameraButton);
    release(m_microphoneButton);
    release(m_togglePanel);
    release(m_joinButton);
    release(m_lastRoomText);
    release(m_lastRoomPanel);
}

void JoinDial::initComponent() {
    m_line = new wxStaticLine();
    m_closeButton = new wxBitmapButton();
    for (size_t i = 0; i < m_keypadButtons.size(); ++i) {
        m_keypadButtons[i] = new ODBmpButton(wxNullBitmap, wxNullBitmap, wxEmptyString, false, false);
    }
    m_cameraButton = new wxBitmapButton();
    m_togglePanel = new wxPanel();
    m_microphoneButton = new wxBitmapButton();
    m_joinButton = new ODBmpButton(wxNullBitmap, wxNullBitmap, wxEmptyString, false, false);
    m_lastRoomPanel = new wxPanel();
    m_lastRoomText = new wxStaticText();
}

// Needs the dial's own window, as the children are created under it. The helpers run before the
// sizer is filled because it takes their windows, and setJoinBtn runs before setInput, so the
// button exists by the time the field's callback uses it.
void JoinDial::PostCreation() {
    SetSize(m_dialSize);
    m_closeButton->Create(this, ID_CLOSE, LoadScaledBitmap(RES_MEETING_MODAL_CLOSE_PNG), wxDefaultPosition,
                          wxDefaultSize, wxBORDER_NONE);
    m_closeButton->SetBackgroundColour(*wxWHITE);

    wxSizer* grid = addNumberBtn();
    setCircleBtnPanel();
    setJoinBtn();
    setInput();
    m_line->Create(this, wxID_ANY, wxDefaultPosition, m_lineSize, wxLI_HORIZONTAL);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_closeButton, 0, wxALIGN_RIGHT | wxTOP | wxRIGHT, VTStyle::padding_less);
    sizer->Add(m_input, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, m_inputTop);
    sizer->Add(m_line, 0, wxLEFT, m_sideBorder);
    sizer->AddSpacer(m_gridTop);
    sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, m_sideBorder);
    sizer->AddSpacer(VTStyle::padding_more);
    sizer->Add(m_togglePanel, 0, wxEXPAND | wxLEFT | wxRIGHT, m_sideBorder);
    // Takes up the height left over, which keeps the join button m_joinBottom above the lower
    // edge. The last-number panel is not in this sizer; it stays at the position given in
    // setInput.
    sizer->AddStretchSpacer(1);
    sizer->Add(m_joinButton, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, m_joinBottom);
    SetSizer(sizer);
    Layout();
    // Lays out again once control is back in the event loop, for child sizes that settle after
    // creation.
    CallAfter([this] { Layout(); });
    Hide();
}

wxSizer* JoinDial::addNumberBtn() {
    auto* grid = new wxGridSizer(3, m_gridVGap, m_gridHGap);
    for (size_t i = 0; i < m_keypadButtons.size(); ++i) {
        ODBmpButton* key = m_keypadButtons[i];
        const Key& spec = kKeys[i];
        key->SetFont(spec.id == ID_KEY_CLEAR ? VTStyle::font_large : DesignFont(kKeyFontPx));
        key->DoSetForeground(VTStyle::text_secondary, ODBmpButton::State::State_Normal);
        key->DoSetBackground(m_keyColour, ODBmpButton::State::State_Normal);
        key->DoSetBorderColour(m_keyColour, ODBmpButton::State::State_Normal);
        key->DoSetBackground(m_keyPressedColour, ODBmpButton::State::State_Pressed);
        key->m_radius = m_keyRadius;
        if (spec.id == ID_KEY_CLEAR) {
            key->SetLabel(_("清空"));
        } else {
            key->SetLabel(wxString::FromUTF8(spec.label));
        }
        if (spec.id == ID_KEY_BACK) {
            key->SetBitmap(LoadScaledBitmap(RES_MEETING_HOME_JOIN_DAIL_DELETE_PNG), wxTOP);
            key->m_gap = 0;
        }
        key->Create(this, spec.id, wxDefaultPosition, m_keySize, wxBORDER_NONE);
        grid->Add(key, 0, 0, 0);
    }
    return grid;
}

void JoinDial::setCircleBtnPanel() {
    // The panel gets its window first because both toggle buttons are created as its children.
    m_togglePanel->Create(this, wxID_ANY, wxDefaultPosition, m_toggleSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
    m_togglePanel->SetBackgroundColour(*wxWHITE);
    struct Toggle {
        wxBitmapButton* button;
        int id;
        wxString label;
        bool on;
    } toggles[] = {{m_cameraButton, ID_CAMERA, _("关闭摄像头"), m_camera},
                   {m_microphoneButton, ID_MICROPHONE, _("关闭麦克风"), m_microphone}};
    for (Toggle& t : toggles) {
        t.button->Create(m_togglePanel, t.id, wxNullBitmap, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
        // wxBitmapButton sets wxBU_NOTEXT, which suppresses the label; with the flag cleared,
        // picture and text show together.
        t.button->SetWindowStyleFlag(t.button->GetWindowStyleFlag() & ~wxBU_NOTEXT);
        t.button->SetBackgroundColour(*wxWHITE);
        t.button->SetFont(VTStyle::font_middle);
        t.button->SetForegroundColour(Style::FONT_TIP_COLOR_1);
        t.button->SetLabel(t.label);
        // The panel has no sizer yet, so SetBtnBitmap skips its Layout here; the Layout after
        // SetSizer covers it.
        SetBtnBitmap(t.button, t.on);
    }
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer(1);
    row->Add(m_cameraButton, 0, wxALIGN_CENTER_VERTICAL);
    row->AddSpacer(m_toggleGap);
    row->Add(m_microphoneButton, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer(1);
    m_togglePanel->SetSizer(row);
    m_togglePanel->Layout();
}

void JoinDial::setJoinBtn() {
    m_joinButton->SetFont(VTStyle::font_large);
    m_joinButton->DoSetForeground(*wxWHITE, ODBmpButton::State::State_Normal);
    m_joinButton->DoSetBackground(VTStyle::color_master, ODBmpButton::State::State_Normal);
    m_joinButton->DoSetBorderColour(VTStyle::color_master, ODBmpButton::State::State_Normal);
    m_joinButton->DoSetBackground(Style::BTN_BG_PRESS, ODBmpButton::State::State_Pressed);
    m_joinButton->DoSetBackground(Style::BTN_BG_DISBALE, ODBmpButton::State::State_Disabled);
    m_joinButton->DoSetForeground(*wxWHITE, ODBmpButton::State::State_Disabled);
    m_joinButton->SetLabel(_("加入"));
    m_joinButton->m_radius = m_keyRadius;
    m_joinButton->Create(this, ID_JOIN, wxDefaultPosition, m_joinSize, wxBORDER_NONE);
    // Has to follow Create, since EnableJoin ignores a button without a window.
    EnableJoin(false);
}

void JoinDial::setInput() {
    m_input = new EnterHandlingTextCtrl(this, ID_INPUT, wxEmptyString, wxDefaultPosition, m_inputSize,
                                        wxBORDER_NONE | wxTE_NOHIDESEL | wxTE_CENTRE);
    m_input->Bind(wxEVT_LEFT_DOWN, &JoinDial::OnInputLeftDown, this);
    // Text in the field hides the last-number panel, and an emptied field shows it. "1234 5678"
    // has 9 characters and 8 digits, so joining is enabled; "123456789" has 9 digits and leaves it
    // off.
    m_input->m_onTextChanged = [this](const wxString& value) {
        m_lastRoomPanel->Show(value.empty());
        // Nine characters holding the eight digits: anything else could not be joined.
        EnableJoin(value.length() == EnterHandlingTextCtrl::kMaxLength && DigitsOnly(value).size() == 8);
    };
    m_lastRoomPanel->Create(this, ID_LAST_ROOM, m_lastRoomPos, m_lastRoomSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
    m_lastRoomPanel->SetBackgroundColour(*wxWHITE);
    m_lastRoomPanel->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_lastRoomText->Create(m_lastRoomPanel, ID_LAST_ROOM_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    m_lastRoomText->SetFont(DesignFont(kLastRoomFontPx));
    m_lastRoomText->SetForegroundColour(VTStyle::color_light);
    m_lastRoomText->SetBackgroundColour(*wxWHITE);
    m_lastRoomPanel->Hide();
}

// Looks the id up in kKeys and returns the button at the same index, or null for an id that is not
// on the pad.
ODBmpButton* JoinDial::GetKey(int id) const {
    for (size_t i = 0; i < m_keypadButtons.size(); ++i) {
        if (kKeys[i].id == id) {
            return m_keypadButtons[i];
        }
    }
    return nullptr;
}

// SetSize and Move both end here, so a position passed by a caller, as in Navigator::OnJoin, gives
// way to the centre. On a 1920 x 1080 display a 530 x 660 dial lands at (695, 210).
void JoinDial::DoSetSize(int /*x*/, int /*y*/, int /*width*/, int /*height*/, int sizeFlags) {
    const wxSize display = wxGetDisplaySize();
    wxPanel::DoSetSize((display.x - m_dialSize.x) / 2, (display.y - m_dialSize.y) / 2, m_dialSize.x, m_dialSize.y,
                       sizeFlags);
}

void JoinDial::Lock() { EnableJoin(false); }

// Enables the button without looking at the field. OnClick checks the text again, so a click on a
// partial number does nothing, and OnShow turns the button off at the next opening.
void JoinDial::Unlock() { EnableJoin(true); }

void JoinDial::EnableJoin(bool enable) {
    // Navigator can lock or unlock the dial before its popup is built; the button then has no
    // window to enable or draw.
    if (!m_joinButton->GetHandle()) {
        return;
    }
    m_joinButton->Enable(enable);
    m_joinButton->Draw();
}

// "1234 5678" passes; "12345678" fails on length and "1234-5678" on the fifth character. The
// length test comes first so that value[4] exists even for an empty string.
bool JoinDial::IsStoredNumber(const wxString& value) {
    if (value.length() != 9 || value[4] != ' ') {
        return false;
    }
    for (size_t i = 0; i < value.length(); ++i) {
        if (i != 4 && (value[i] < '0' || value[i] > '9')) {
            return false;
        }
    }
    return true;
}

void JoinDial::SetBtnBitmap(wxBitmapButton* button, bool deviceOn) {
    // Ticked while the device is off: the labels ask to turn it off.
    const wxBitmap bitmap = LoadScaledBitmap(deviceOn ? RES_MEETING_NOSELECT_PNG : RES_MEETING_SELECTED_PNG);
    button->SetBitmap(bitmap);
    button->SetBitmapCurrent(bitmap);
    button->SetBitmapPosition(wxLEFT);
    // Without this, GetBestSize could return the size cached for the previous picture.
    button->InvalidateBestSize();
    button->SetSize(button->GetBestSize());
    if (m_togglePanel->GetSizer()) {
        m_togglePanel->Layout();
    }
}

// Offers the stored number only while the field is empty; otherwise the panel is hidden, as it is
// when nothing well-formed is stored.
void JoinDial::ShowOldPanel() {
    wxString stored;
    {
        ConfigFile config;
        stored = wxString::FromUTF8(config.ReadString(ConfigAttr::LAST_MEETING_NUMBER));
    }
    if (!m_input->GetValue().empty()) {
        m_lastRoomPanel->Hide();
        return;
    }
    m_input->SetFont(DesignFont(kKeyFontPx));
    // Only a well-formed number is offered: anything else could never be joined.
    if (!IsStoredNumber(stored)) {
        m_lastRoomPanel->Hide();
        return;
    }
    m_lastRoomText->SetLabel(stored);
    // The label must have its new size before it is centred, because CentreOnParent works from the
    // current size.
    m_lastRoomText->SetSize(m_lastRoomText->GetBestSize());
    m_lastRoomText->CentreOnParent(wxBOTH);
    m_lastRoomPanel->Show();
    m_lastRoomPanel->Refresh();
}

// Reads the number from the configuration again rather than from the label, and checks it again,
// since it goes straight into the field.
void JoinDial::LoadLastRoom() {
    wxString stored;
    {
        ConfigFile config;
        stored = wxString::FromUTF8(config.ReadString(ConfigAttr::LAST_MEETING_NUMBER));
    }
    if (!IsStoredNumber(stored)) {
        m_lastRoomPanel->Hide();
        return;
    }
    m_input->SetFocus();
    m_input->SetValue(stored);
    m_input->SetInsertionPointEnd();
    m_lastRoomPanel->Hide();
    // IsStoredNumber has already proved nine characters with eight digits, which is what OnClick
    // asks for.
    EnableJoin(true);
}

void JoinDial::OnShow(wxShowEvent& event) {
    event.Skip();
    // The event is bound in the constructor, so it can arrive before setInput has made the field.
    if (!m_input) {
        return;
    }
    if (!event.IsShown()) {
        // A closed dial keeps no digits, so the next opening starts with an empty field and
        // ShowOldPanel can offer the last number. The camera and microphone choices are kept.
        m_input->Clear();
        return;
    }
    for (ODBmpButton* key : m_keypadButtons) {
        key->Draw();
    }
    EnableJoin(false);
    m_input->SetPlacehodler();
    m_input->SetInsertionPoint(0);
    ShowOldPanel();
}

void JoinDial::OnPaint(wxPaintEvent&) {
    wxPaintDC paint(this);
    wxGCDC dc(paint);
    const wxColour background = GetBackgroundColour();
    dc.SetBrush(wxBrush(background));
    dc.SetPen(wxPen(background, 1));
    dc.DrawRectangle(wxPoint(0, 0), GetClientSize());
    // The dial takes ID_DIAL at its first paint; until then it has the id it was created with.
    if (GetId() != ID_DIAL) {
        SetId(ID_DIAL);
    }
}

// Handles the paint event of the last-number panel, not of its text or the dial, so the paint DC
// has to be made for that panel. It draws the rounded outline around the number.
void JoinDial::OnOldTextPaint(wxPaintEvent&) {
    wxPaintDC paint(m_lastRoomPanel);
    wxGCDC dc(paint);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(wxPen(VTStyle::color_gray_2, 1));
    const wxSize size = m_lastRoomPanel->GetClientSize();
    dc.DrawRoundedRectangle(0, 0, size.x, size.y, m_lastRoomRadius);
}

// Leaving out Skip stops the default erase, which would flicker before OnPaint fills the whole
// area.
void JoinDial::OnEraseBackground(wxEraseEvent&) {}

// Tells the keys apart by the event's id, so it relies on pad presses arriving with the key's
// window id. A press with another id hides the last-number panel.
void JoinDial::OnLeftDown(wxMouseEvent& event) {
    const int id = event.GetId();
    if ((id >= '0' && id <= '9') || id == ID_KEY_BACK) {
        if (m_input->GetValue().empty()) {
            m_input->SetFocus();
        }
        // The id serves directly as the key code. QueueEvent takes ownership of the event, so it
        // must be on the heap and is not deleted here.
        auto* key = new wxKeyEvent(wxEVT_KEY_DOWN);
        key->m_keyCode = id;
        key->SetEventObject(m_input);
        key->SetId(m_input->GetId());
        m_input->GetEventHandler()->QueueEvent(key);
        VLOG_INFO("key '%d' pressed", id);
    } else if (id == ID_KEY_CLEAR) {
        // Clearing comes first, because ShowOldPanel hides the panel while the field still has
        // text.
        m_input->Clear();
        ShowOldPanel();
        // Focus and caret as from a click into the field, without moving the user's pointer.
        EnableJoin(false);
        m_input->SetFocus();
        m_input->SetInsertionPoint(0);
    } else {
        m_lastRoomPanel->Hide();
    }
}

void JoinDial::OnInputLeftDown(wxMouseEvent& event) {
    ShowOldPanel();
    // Lets the native field handle the click too, which gives it focus and places the caret.
    event.Skip();
}

void JoinDial::OnOldPanelLeftDown(wxMouseEvent&) { LoadLastRoom(); }

void JoinDial::OnOldTextLeftDown(wxMouseEvent&) { LoadLastRoom(); }

void JoinDial::OnClick(wxCommandEvent&) {
    const wxString value = m_input->GetValue();
    if (value.length() != EnterHandlingTextCtrl::kMaxLength) {
        return;
    }
    // The digits are copied out before Hide below, because hiding makes OnShow clear the field.
    const std::string code = DigitsOnly(value);
    if (code.size() != 8) {
        // Text that reached the field past the typing rules.
        VLOG_WARNING("Join dial: the number field holds %zu digits, not 8; nothing joined.", code.size());
        return;
    }
    Lock();
    JoinMeetingEvent join(fwEVT_JOIN_MEETING, 0);
    join.m_action = JoinMeetingEvent::JOIN;
    join.m_code = code;
    join.m_domain = "teams.meeting";
    join.m_cameraOn = m_camera;
    join.m_micOn = m_microphone;
    Hide();
    if (wxTheApp) {
        // The queue takes ownership of the clone; the local event ends with this method, before
        // the queue is processed.
        wxTheApp->QueueEvent(join.Clone());
    }
    ConfigFile config;
    // Restores the form IsStoredNumber accepts: "12345678" is saved as "1234 5678". This happens
    // as soon as the request is queued, whatever the join's outcome.
    config.Write(ConfigAttr::LAST_MEETING_NUMBER, code.substr(0, 4) + " " + code.substr(4));
}

void JoinDial::OnClose(wxCommandEvent&) { Hide(); }

void JoinDial::OnToggleCamera(wxCommandEvent& event) {
    event.Skip();
    // The flag is the state sent with the next join; the picture only mirrors it.
    m_camera = !m_camera;
    SetBtnBitmap(m_cameraButton, m_camera);
    m_lastRoomPanel->SetFocus();
}

void JoinDial::OnToggleMicrophone(wxCommandEvent& event) {
    event.Skip();
    m_microphone = !m_microphone;
    SetBtnBitmap(m_microphoneButton, m_microphone);
    m_lastRoomPanel->SetFocus();
}

}  // namespace Fenwyr
}  // namespace Veltrano
