/*
 * Loads an animated image through its own copy of a wx decoder and answers frame queries from it.
 * LoadFile ends in Load, which first drops the old decoder and then picks a new one, by looking at
 * the data or by the given type. The per-frame queries go through HasFrame, so an index past the
 * end gives a neutral value instead of reaching the decoder.
 */
#include "view/widget/Animation.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include "util/Log.h"

namespace Veltrano {

unsigned int Animation::GetFrameCount() const {
    return m_decoder ? m_decoder->GetFrameCount() : 0;
}

int Animation::GetDelay(unsigned int frame) const {
    return HasFrame(frame) ? static_cast<int>(m_decoder->GetDelay(frame)) : EMPTY_DELAY;
}

wxImage Animation::GetFrame(unsigned int frame) const {
    wxImage image;
    if (HasFrame(frame) && !m_decoder->ConvertToImage(frame, &image)) {
        // A failed conversion may have partly filled the image, so a new empty one is returned.
        return wxImage();
    }
    return image;
}

wxSize Animation::GetSize() const {
    return m_decoder ? m_decoder->GetAnimationSize() : wxSize(0, 0);
}

wxPoint Animation::GetFramePosition(unsigned int frame) const {
    return HasFrame(frame) ? m_decoder->GetFramePosition(frame) : wxPoint(0, 0);
}

wxSize Animation::GetFrameSize(unsigned int frame) const {
    return HasFrame(frame) ? m_decoder->GetFrameSize(frame) : wxSize(0, 0);
}

wxAnimationDisposal Animation::GetDisposalMethod(unsigned int frame) const {
    return HasFrame(frame) ? m_decoder->GetDisposalMethod(frame) : wxANIM_UNSPECIFIED;
}

wxColour Animation::GetTransparentColour(unsigned int frame) const {
    return HasFrame(frame) ? m_decoder->GetTransparentColour(frame) : wxNullColour;
}

wxColour Animation::GetBackgroundColour() const {
    return m_decoder ? m_decoder->GetBackgroundColour() : wxNullColour;
}

void Animation::UnRef() {
    if (m_decoder) {
        m_decoder->DecRef();
        // Cleared so that a second call, such as the one from the destructor, does not release the
        // decoder twice.
        m_decoder = nullptr;
    }
}

bool Animation::LoadFile(const wxString& path, wxAnimationType type) {
    wxFileInputStream stream(path);
    if (!stream.IsOk()) {
        return false;
    }
    return Load(stream, type);
}

bool Animation::Load(wxInputStream& stream, wxAnimationType type) {
    UnRef();
    if (type == wxANIMATION_TYPE_ANY) {
        for (const wxAnimationDecoder* handler : wxAnimation::GetHandlers()) {
            // CanRead seeks back after peeking and refuses an unseekable stream.
            if (handler->CanRead(stream)) {
                // The registered handlers are shared by the whole application, so the frames go
                // into a clone, whose first reference this object owns. The first handler that
                // accepts the data wins.
                m_decoder = handler->Clone();
                return m_decoder->Load(stream);
            }
        }
        VLOG_WARNING(_("No handler found for animation type."));
        return false;
    }
    const wxAnimationDecoder* handler = wxAnimation::FindHandler(type);
    if (!handler) {
        VLOG_WARNING(_("No animation handler for type %ld defined."), static_cast<long>(type));
        return false;
    }
    m_decoder = handler->Clone();
    // CanRead needs to seek back, so for an unseekable stream the check is left out and the given
    // type alone decides.
    if (!stream.IsSeekable()) {
        return m_decoder->Load(stream);
    }
    if (m_decoder->CanRead(stream)) {
        return m_decoder->Load(stream);
    }
    VLOG_ERROR(_("Animation file is not of type %ld."), static_cast<long>(type));
    return false;
}

}  // namespace Veltrano
