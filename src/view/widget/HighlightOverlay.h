#pragma once

#include <wx/frame.h>

#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {

// A borderless, transparent top-level frame whose only content is a coloured
// rectangular outline; its owner places it over the tile of the active speaker.
// Any change of size hides it until the owner shows it again. The window's shape is the
// outline alone: without a compositing manager its see-through inside would show black
// over the video (and keep the engine's frames off the screen).
class HighlightOverlay : public OwnerDrawWindow<wxFrame> {
public:
    // colour: red in the lowest byte, then green, then blue (a wx colour's RGBA value);
    // the top byte is ignored and the outline is opaque.
    HighlightOverlay(unsigned int lineWidth, unsigned int colour);

    // Creates the frame floating on `parent`; the int is not used.
    bool Create(wxWindow* parent, int unused);

    wxBitmap DrawContent() override;

    // Renders the outline and cuts the window to it.
    void DrawOutline();

    // The owner may change both, then re-render with DrawOutline().
    unsigned int m_lineWidth;
    unsigned int m_colour;

protected:
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;

private:
    void OnSize(wxSizeEvent& event);
};

}  // namespace Veltrano
