/*
 * Finds the client's windows for the monkey, names them for its messages and presses its buttons.
 * Nothing is cached: each call walks the live window tree from the application's main frame, and
 * the meeting lookups give null or an empty result while there is no meeting panel. ModalBoxes and
 * KindOf belong together: the first orders the open prompts with the innermost last, the second
 * tells from a prompt's place in the tree which one it is. The pointers returned belong to the
 * toolkit, so they should be used before events can destroy the windows.
 */
#include "monkey/Client.h"

#include <algorithm>
#include <sstream>
#include <typeinfo>

#include <cxxabi.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "app/Application.h"
#include "control/VideoStreamController.h"
#include "monkey/Monkey.h"
#include "view/MainFrame.h"
#include "view/comp/GalleryVideoBox.h"
#include "view/comp/SlideVideoBoxImpl.h"
#include "view/comp/StaticVideoBoxImpl.h"
#include "view/launch/AgreementMenu.h"
#include "view/launch/IndexPanel.h"
#include "view/meeting/MeetingPanel.h"
#include "view/meeting/Toolbox/Toolbox.h"
#include "view/meeting/Toolbox/ToolboxFooter.h"
#include "view/meeting/Toolbox/ToolboxHome.h"
#include "view/widget/MessageBox.h"
#include "view/widget/PopupBmpButton.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Monkey {

using Fenwyr::Application;
using Fenwyr::MeetingPanel;
using Fenwyr::Toolbox;

const char* BoxName(Box box) {
    switch (box) {
        case Box::None:
            return "none";
        case Box::Agreement:
            return "the user agreement";
        case Box::JoinFailed:
            return "the join failure notice";
        case Box::LeaveOrEnd:
            return "leave or end";
        case Box::Rejoin:
            return "rejoin";
        case Box::HomeQuestion:
            return "the share question";
        case Box::MuteAll:
            return "mute all";
        case Box::Other:
            return "another box";
    }
    return "?";
}

std::vector<vtMessageBox*> ModalBoxes() {
    std::vector<vtMessageBox*> boxes;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* box = dynamic_cast<vtMessageBox*>(window);
        // A box shown without a loop of its own is left out, and so is one already marked for
        // deletion, which may linger in the toolkit's list.
        if (box && box->IsModal() && !box->IsBeingDeleted()) {
            boxes.push_back(box);
        }
    }
    // The toolkit lists top-level windows in the order they were made; a box opened later
    // may have been made earlier. The innermost loop's box is the one wx calls active modal.
    std::stable_sort(boxes.begin(), boxes.end(), [](vtMessageBox* a, vtMessageBox* b) {
        // False sorts before true, and the sort is stable: A enabled, B and C disabled come out as
        // B, C, A.
        return a->IsEnabled() < b->IsEnabled();  // the enabled one (innermost) last
    });
    return boxes;
}

// Goes by type and parents, not by the text shown, so wording and language do not matter. The
// nearest ancestor of a known class decides, and the main frame is tried only after the climb
// finds none.
Box KindOf(Application& app, vtMessageBox* box) {
    if (!box) return Box::None;
    if (dynamic_cast<Fenwyr::AgreementMenu*>(box)) return Box::Agreement;
    for (wxWindow* p = box->GetParent(); p; p = p->GetParent()) {
        if (dynamic_cast<Fenwyr::IndexPanel*>(p)) return Box::JoinFailed;
        if (auto* home = dynamic_cast<Fenwyr::ToolboxHome*>(p)) {
            // The panel may own other boxes too, so only the very box it keeps as its question
            // gets that name.
            return home->GetMessageBox() == box ? Box::HomeQuestion : Box::Other;
        }
        if (auto* footer = dynamic_cast<Fenwyr::ToolboxFooter*>(p)) {
            return footer->GetMuteAllBox() == box ? Box::MuteAll : Box::Other;
        }
    }
    if (box->GetParent() == app.m_mainFrame) {
        // The two prompts of the main frame: the rejoin prompt answers "rejoin" with 5100.
        if (box->FindWindow(Fenwyr::PROMPT_LEAVE_MEETING)) return Box::LeaveOrEnd;
        // Asked after the leave prompt's button, so a box holding both ids counts as leave or end.
        if (box->FindWindow(vtMessageBox::ID_AFFIRMATIVE)) return Box::Rejoin;
    }
    return Box::Other;
}

MeetingPanel* Panel(Application& app) {
    return app.m_mainFrame ? app.m_mainFrame->m_meetingPanel : nullptr;
}

Toolbox* ToolboxOf(Application& app) {
    MeetingPanel* panel = Panel(app);
    return panel ? panel->GetToolbox().get() : nullptr;
}

std::vector<wxWindow*> MenuButtons(Application& app) {
    std::vector<wxWindow*> menus;
    if (MeetingPanel* panel = Panel(app)) {
        for (wxWindow* window : panel->GetTopWindows()) {
            if (dynamic_cast<PopupBmpButton*>(window)) menus.push_back(window);
        }
    }
    // Sorted from left to right, so an index means the same place on the screen whatever order the
    // buttons were made in.
    std::sort(menus.begin(), menus.end(),
              [](wxWindow* a, wxWindow* b) { return a->GetPosition().x < b->GetPosition().x; });
    return menus;
}

std::vector<wxWindow*> PageButtons(Application& app) {
    // Two fixed places, page up first and page down second; a button not found stays null.
    std::vector<wxWindow*> buttons{nullptr, nullptr};
    MeetingPanel* panel = Panel(app);
    if (!panel) return buttons;
    const wxWindowList menus = panel->GetTopWindows();
    const auto walk = [&](wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            // The meeting menus are of the same class as the page buttons, so they are ruled out
            // by the panel's own list of them.
            if (!dynamic_cast<PopupBmpButton*>(child) || menus.Find(child)) continue;
            // The two are told apart by position alone, so they must stand exactly where the style
            // constants put them.
            if (child->GetPosition() == Fenwyr::Style::VIDEO_PAGEUP_POSITION) buttons[0] = child;
            if (child->GetPosition() == Fenwyr::Style::VIDEO_PAGEDOWN_POSITION) buttons[1] = child;
        }
    };
    walk(panel);
    return buttons;
}

std::vector<VideoRender*> ClickableTiles(Application& app) {
    std::vector<VideoRender*> tiles;
    MeetingPanel* panel = Panel(app);
    if (!panel) return tiles;
    MultiPageVideoBox* paged = panel->GetMeetingViewMode() == 0
                                   ? static_cast<MultiPageVideoBox*>(panel->GetGalleryVideoBox())
                                   : static_cast<MultiPageVideoBox*>(panel->GetSlideVideoBox());
    // The page's tiles come first, then the large tile and the focused one if they exist.
    for (VideoRender* tile : paged->GetRenders()) tiles.push_back(tile);
    if (VideoRender* big = panel->GetStaticVideoBox()->GetRender()) tiles.push_back(big);
    if (panel->IsVideoFocusing()) {
        if (VideoRender* focused = panel->GetFocusVideoBox()->GetRender()) tiles.push_back(focused);
    }
    return tiles;
}

void Click(wxWindow* button) {
    // The event goes straight to the button's handlers, with no pointer involved and no test of
    // whether the button is shown or enabled. They run inside this call, so a click that opens a
    // modal box returns only when that box closes.
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

std::string Describe(wxWindow* window) {
    if (!window) return "(none)";
    int status = 0;
    // typeid of the object, not of the pointer, gives its real class. The demangled text is
    // allocated with malloc and must be freed; when demangling fails, the raw name is used.
    char* name = abi::__cxa_demangle(typeid(*window).name(), nullptr, nullptr, &status);
    std::ostringstream text;
    text << (status == 0 && name ? name : typeid(*window).name());
    std::free(name);
    const wxRect r = window->GetScreenRect();
    text << " " << r.width << "x" << r.height << " at " << r.x << "," << r.y;
    if (wxWindow* parent = window->GetParent()) {
        char* parentName = abi::__cxa_demangle(typeid(*parent).name(), nullptr, nullptr, &status);
        text << " (parent " << (status == 0 && parentName ? parentName : typeid(*parent).name()) << ")";
        std::free(parentName);
    }
    return text.str();
}

}  // namespace Monkey
}  // namespace Veltrano
