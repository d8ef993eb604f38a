/*
 * Builds the meeting's message boxes and hands each to the caller as a unique_ptr, without showing
 * it. Fonts, colours and text go in first, then the window is created and drawn, and the questions
 * get their buttons last. A button's id is the answer the caller gets, so ids and captions must
 * stay matched. The rejoining box asks nothing and has a spinner in place of buttons.
 */
#include "app/MeetingPrompts.h"

#include <wx/intl.h>
#include <wx/log.h>

#include "app/MeetingFlow.h"
#include "view/widget/Animation.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// The Chinese source text is the catalogue key: editing a literal loses its translation, and a
// text without an entry appears in Chinese. FromUTF8 keeps the decoding independent of the locale.
wxString Text(const char* utf8) {
    return wxGetTranslation(wxString::FromUTF8(utf8));
}

// The look both prompts share: right-aligned buttons over a display-wide mask.
std::unique_ptr<vtMessageBox> MakePrompt(const char* message) {
    auto box = std::make_unique<vtMessageBox>(Style::MESSAGE_BOX_BTN_SIZE, vtMessageBox::STYLE_RIGHT,
                                              VTStyle::padding_more, VTStyle::padding_more, true);
    box->SetFont(VTStyle::font_largest);
    box->SetBackgroundColour(VTStyle::color_white);
    box->SetForegroundColour(VTStyle::text_secondary);
    box->SetMessage(Text(message), 0);
    return box;
}

// The box made over a mask that dims the screen behind it, as every question of the meeting
// does, and drawn.
void Finish(vtMessageBox& box, wxWindow* parent, const wxPoint& position = wxPoint(0, 0)) {
    box.m_maskColour = *wxBLACK;
    // Scales an opacity between 0 and 1 to a byte; the cast drops the fraction, so 0.5 would give
    // 127.
    box.m_maskAlpha = static_cast<unsigned char>(255 * VTStyle::alpha_btn_disable);
    box.Create(parent, wxID_ANY, wxEmptyString, position, Style::MESSAGE_BOX_SIZE, wxBORDER_NONE | wxSTAY_ON_TOP);
    box.Draw();
}

}  // namespace

std::unique_ptr<vtMessageBox> MakeLeaveOrEndPrompt(wxWindow* parent) {
    auto box = MakePrompt("离开会议还是结束会议？");
    box->SetExtendMessage(Text("建议离开会议前指定其他参会者为主持人"), VTStyle::padding_default, VTStyle::font_more,
                          VTStyle::text_placeholder, 0);
    Finish(*box, parent);
    box->AddBrandButton(Text("取消"), vtMessageBox::ID_CANCEL, VTStyle::color_white, VTStyle::color_master,
                        wxNullColour, VTStyle::font_large);
    // Ending and leaving carry ids of their own, outside the 5100 and 5101 of the standard
    // buttons, so the hang-up can tell three answers apart.
    box->AddButton(Text("结束会议"), PROMPT_END_MEETING, VTStyle::color_white, VTStyle::text_secondary,
                   VTStyle::color_slight, VTStyle::font_middle, vtMessageBox::BUTTON_PILL_BORDER);
    box->AddButton(Text("离开会议"), PROMPT_LEAVE_MEETING, VTStyle::color_white, VTStyle::text_secondary,
                   VTStyle::color_slight, VTStyle::font_middle, vtMessageBox::BUTTON_PILL_BORDER);
    return box;
}

std::unique_ptr<vtMessageBox> MakeQuitWithUpdatePrompt(wxWindow* parent) {
    auto box = MakePrompt("有新版本可用，是否更新后退出？");
    Finish(*box, parent);
    // The cancel id here still means quitting, just without the update; in the leave-or-end box
    // the same id changes nothing.
    box->AddButton(Text("直接退出"), vtMessageBox::ID_CANCEL, VTStyle::color_white, VTStyle::text_secondary,
                   VTStyle::color_slight, VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
    box->AddButton(Text("退出并更新"), vtMessageBox::ID_AFFIRMATIVE, VTStyle::color_master, VTStyle::text_primary,
                   VTStyle::color_master, VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
    return box;
}

std::unique_ptr<vtMessageBox> MakeRejoinPrompt(wxWindow* parent) {
    // Repeats the setup of MakePrompt because the button style is fixed in the constructor and
    // this box centres its buttons.
    auto box = std::make_unique<vtMessageBox>(Style::MESSAGE_BOX_BTN_SIZE, vtMessageBox::STYLE_CENTER,
                                              VTStyle::padding_more, VTStyle::padding_more, true);
    box->SetFont(VTStyle::font_largest);
    box->SetBackgroundColour(VTStyle::color_white);
    box->SetForegroundColour(VTStyle::text_secondary);
    // The question is one sentence split over message and extended message, which share font and
    // colour to read as one. Translations of the two halves must fit together.
    box->SetMessage(Text("检测到视频会议异常退出，是否立即"), 0);
    box->SetExtendMessage(Text("重新加入?"), VTStyle::padding_default, VTStyle::font_largest, VTStyle::text_secondary,
                          0);
    // Leaves the placement to the toolkit, where the other two questions start at the origin.
    Finish(*box, parent, wxDefaultPosition);
    box->AddButton(Text("暂不加入"), vtMessageBox::ID_CANCEL, VTStyle::color_white, VTStyle::text_secondary,
                   VTStyle::color_slight, VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
    box->AddButton(Text("重新加入"), vtMessageBox::ID_AFFIRMATIVE, VTStyle::color_master, VTStyle::text_primary,
                   VTStyle::color_master, VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
    return box;
}

std::unique_ptr<vtMessageBox> MakeRejoiningBox(wxWindow* parent) {
    auto box = std::make_unique<vtMessageBox>(Style::MESSAGE_BOX_BTN_SIZE, vtMessageBox::STYLE_CENTER,
                                              VTStyle::padding_default, VTStyle::padding_default, true);
    box->SetFont(VTStyle::font_popup_tip);
    box->SetBackgroundColour(VTStyle::color_white);
    box->SetForegroundColour(VTStyle::text_secondary);
    box->SetMessage(Text("正在重新加入…"), 0);
    // Bypasses Finish: no mask is set and the box does not ask to stay on top, as it only reports
    // progress.
    box->Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, Style::MESSAGE_TIPS_SIZE, wxBORDER_NONE);
    auto* spinner = new Animation();
    {
        // Mutes wx logging up to the closing brace, so a failed load raises no error message while
        // later errors are reported again.
        wxLogNull quiet;  // a missing spinner leaves the box without a picture
        // A scale of 1.25 takes the normal picture, 1.5 and above the 4K one.
        spinner->LoadFile(CalcScreenScale() >= 1.5 ? RES_MEETING_LOADING_QUICKER_4K_GIF : RES_MEETING_LOADING_QUICKER_GIF,
                          wxANIMATION_TYPE_ANY);
    }
    box->SetIcon(spinner);
    box->Draw();
    return box;
}

}  // namespace Fenwyr
}  // namespace Veltrano
