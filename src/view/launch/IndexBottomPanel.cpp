/*
 * Builds a row of three labelled icon buttons and opens popups above two of them. Sizes are scaled
 * in the constructor, the buttons get their windows in PostCreation, and each popup is made later:
 * the service menu on first demand, the More menu when SetController is called. The service menu
 * is positioned when it is built and after the first layout, while the More menu is sized and
 * placed again on each click.
 */
#include "view/launch/IndexBottomPanel.h"

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "model/Events.h"
#include "util/Config.h"
#include "util/Log.h"
#include "view/launch/more/MorePopup.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

IndexBottomPanel::IndexBottomPanel() {
    const double s = CalcScreenScale();
    m_popupWidth = ScaleInt(80, s);
    m_optionHeight = ScaleInt(42, s);
    m_popupExtraHeight = ScaleInt(12, s);
    m_popupGap = ScaleInt(12, s);
    m_menuOffset = ScaleInt(6, s);
    // The handlers are bound to the button objects before their windows exist, so they are in
    // place once PostCreation creates them.
    m_quitButton.Bind(wxEVT_BUTTON, &IndexBottomPanel::OnQuit, this);
    m_moreButton.Bind(wxEVT_BUTTON, &IndexBottomPanel::OnMore, this);
    m_serviceButton.Bind(wxEVT_BUTTON, &IndexBottomPanel::OnService, this);
}

IndexBottomPanel::~IndexBottomPanel() = default;

void IndexBottomPanel::PostCreation() {
    auto make = [this](wxBitmapButton& button, int id, const wxString& label, const wxString& normal,
                       const wxString& pressed) {
        button.Create(this, id, wxNullBitmap, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
        // A bitmap button is made without text; these carry a label under the icon.
        button.SetWindowStyleFlag(button.GetWindowStyleFlag() & ~wxBU_NOTEXT);
        button.SetFont(VTStyle::font_default);
        button.SetForegroundColour(VTStyle::text_secondary);
        button.SetBackgroundColour(VTStyle::color_background);
        button.SetLabel(label);
        button.SetBitmap(LoadScaledBitmap(normal));
        button.SetBitmapPosition(wxTOP);
        button.SetBitmapPressed(LoadScaledBitmap(pressed));
        // The best size may have been cached before the font, label and icon were set; dropping it
        // makes the sizer measure the finished button.
        button.InvalidateBestSize();
    };
    make(m_quitButton, ID_QUIT, _("退出"), RES_MEETING_HOME_QUIT_PNG, RES_MEETING_HOME_QUIT_PRESS_PNG);
    {
        ConfigFile config;
        // An empty organisation entry selects the dotted service icons, any other value the plain
        // ones.
        m_enterprise = !config.ReadUtf8(ConfigKey::ORG).empty();
    }
    make(m_serviceButton, ID_SERVICE, _("服务"), m_enterprise ? RES_MEETING_SERVICE_PNG : RES_MEETING_SERVICE_DOT_PNG,
         m_enterprise ? RES_MEETING_SERVICE_PRESS_PNG : RES_MEETING_SERVICE_PRESS_DOT_PNG);
    make(m_moreButton, ID_MORE, _("更多"), RES_MEETING_HOME_SETTING_PNG, RES_MEETING_HOME_SETTING_PRESS_PNG);

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    for (wxBitmapButton* button : {&m_quitButton, &m_serviceButton, &m_moreButton}) {
        sizer->Add(button, 0, wxEXPAND | wxLEFT, VTStyle::padding_more);
    }
    SetSizerAndFit(sizer);
    // Runs from the event loop after creation. The layout can move the service button, so a menu
    // already built is placed again.
    CallAfter([this] {
        Layout();
        if (m_serviceMenu.GetHandle()) {
            PlaceServiceMenu();
        }
    });
}

void IndexBottomPanel::BuildServiceMenu() {
    // Repeated calls are harmless, as an existing window ends them here. The panel needs its own
    // window first, because it is the menu's parent.
    if (m_serviceMenu.GetHandle() || !GetHandle()) {
        return;
    }
    m_serviceMenu.SetId(ServiceMenu::ID_MENU);
    m_serviceMenu.Create(this, wxBORDER_NONE);
    m_serviceMenu.SetId(ServiceMenu::ID_MENU);
    m_serviceMenu.Hide();
    PlaceServiceMenu();
}

void IndexBottomPanel::PlaceServiceMenu() {
    const wxPoint button = m_serviceButton.GetScreenPosition();
    const wxSize menu = m_serviceMenu.GetSize();
    // Screen coordinates: the menu's lower edge meets the button's top, so a button at y 1000 and
    // a menu 200 high give y 800.
    m_serviceMenu.Move(button.x + m_menuOffset, button.y - menu.y);
}

void IndexBottomPanel::SetController(SettingController* controller) {
    // A second call keeps the first menu and its controller.
    if (m_morePopup) {
        return;
    }
    m_morePopup = new MorePopup(controller);
    m_morePopup->Create(this, wxBORDER_NONE);
    m_morePopup->SetWindowStyle(wxBORDER_NONE);
    m_morePopup->SetBackgroundColour(*wxWHITE);
}

void IndexBottomPanel::OnQuit(wxCommandEvent&) {
    if (wxTheApp) {
        // The application takes ownership of the queued event and handles it after this click
        // handler has returned.
        wxTheApp->QueueEvent(new QuitAppEvent(fwEVT_QUIT_APP, 0));
    }
}

void IndexBottomPanel::OnService(wxCommandEvent&) {
    BuildServiceMenu();
    m_serviceMenu.Popup();
}

void IndexBottomPanel::OnMore(wxCommandEvent& event) {
    if (!m_morePopup) {
        VLOG_WARNING("Home bar: the More menu is not set up yet; the click is ignored.");
        return;
    }
    auto* button = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (!button) {
        button = &m_moreButton;
    }
    const wxPoint origin = button->ClientToScreen(wxPoint(0, 0));
    // At scale 1 with three options the height is 12 + 42 * 3 = 138, and the top lies 138 + 12 =
    // 150 above the button, leaving a gap of 12.
    const int height = m_popupExtraHeight + m_optionHeight * MorePopup::GetOptionCount();
    m_morePopup->SetClientSize(m_popupWidth, height);
    m_morePopup->Move(origin.x, origin.y - height - m_popupGap);
    m_morePopup->Popup();
    // GTK puts a popup whose size changed while it was hidden back where it was shown last,
    // and wx does not repeat a move to the place it already records: move the shown window.
    gtk_window_move(GTK_WINDOW(m_morePopup->GetHandle()), origin.x, origin.y - height - m_popupGap);
}

}  // namespace Fenwyr
}  // namespace Veltrano
