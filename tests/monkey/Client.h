#pragma once

// The client's windows as the monkey finds them (GUI thread only).

#include <string>
#include <vector>

class wxWindow;

namespace Veltrano {

class vtMessageBox;
class VideoRender;

namespace Fenwyr {
class Application;
class MeetingPanel;
class Toolbox;
}  // namespace Fenwyr

namespace Monkey {

enum class Box;

// The modal message boxes open, the innermost (the one answered first) last.
std::vector<vtMessageBox*> ModalBoxes();
// What a modal box asks.
Box KindOf(Fenwyr::Application& app, vtMessageBox* box);

Fenwyr::MeetingPanel* Panel(Fenwyr::Application& app);
// The meeting's toolbox, null without a meeting panel.
Fenwyr::Toolbox* ToolboxOf(Fenwyr::Application& app);
// The meeting panel's menu buttons that open the toolbox (left, right); null without a panel.
std::vector<wxWindow*> MenuButtons(Fenwyr::Application& app);
// The speaker layout's page buttons (up, down); null without a panel.
std::vector<wxWindow*> PageButtons(Fenwyr::Application& app);
// The tiles a user can double-click: those of the shown paged box and the large one.
std::vector<VideoRender*> ClickableTiles(Fenwyr::Application& app);

// A click on a button: its wxEVT_BUTTON, handled where the toolkit would hand it.
void Click(wxWindow* button);
// A window's class and place, for a report.
std::string Describe(wxWindow* window);

}  // namespace Monkey
}  // namespace Veltrano
