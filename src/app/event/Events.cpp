/*
 * Defines the two event types, each in its header's namespace.
 */
#include "app/event/Events.h"

wxDEFINE_EVENT(fwEVT_SERVER_CHANGE, Veltrano::Fenwyr::ChangeServerEvent);

namespace Veltrano {
wxDEFINE_EVENT(vtEVT_AVATAR_DOWNLOADED, AvatarDownloadedEvent);
}  // namespace Veltrano
