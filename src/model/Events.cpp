/*
 * Defines the event types declared in the header, each getting a fresh number from wxWidgets
 * during static initialisation. Within this unit that happens from top to bottom, so moving a line
 * changes the numbers. The event classes use these types as constructor defaults, so no event
 * should be built before this initialisation has run.
 */
#include "model/Events.h"

// Definitions in one unit, in the order the types are made at start-up.

namespace Veltrano {

namespace Fenwyr {
wxDEFINE_EVENT(fwEVT_JOIN_MEETING, JoinMeetingEvent);
wxDEFINE_EVENT(fwEVT_RUN_FUNCTION, RunFunctionEvent);
wxDEFINE_EVENT(fwEVT_LOGIN, LoginEvent);
wxDEFINE_EVENT(fwEVT_HANG_UP, HangupEvent);
wxDEFINE_EVENT(fwEVT_SWITCH_VIEW, SwitchViewEvent);
wxDEFINE_EVENT(fwEVT_CAMERA_MUTE, CameraMuteEvent);
wxDEFINE_EVENT(fwEVT_VIDEO_PAGE_ROLL, VideoPageRollEvent);
wxDEFINE_EVENT(fwEVT_AUDIO_MUTE, AudioMuteEvent);
wxDEFINE_EVENT(fwEVT_TOGGLE_STATISTICS, ToggleStatisticsEvent);
wxDEFINE_EVENT(fwEVT_DISPLAY_MAY_CHANGE, DisplayMayChangeEvent);
wxDEFINE_EVENT(fwEVT_MEETING_LOCK, MeetingLockEvent);
wxDEFINE_EVENT(fwEVT_UNMUTESELF_DISABLE, UnmuteSelfDisableEvent);
wxDEFINE_EVENT(fwEVT_TRANSFER_HOST, TransferHostEvent);
wxDEFINE_EVENT(fwEVT_SHOW_TOAST, ToastEvent);
wxDEFINE_EVENT(fwEVT_SHOW_SLEF_WITH_ACTIVE, ShowSelfWithActiveEvent);
wxDEFINE_EVENT(fwEVT_SHOW_MIRROR_IN_LOCAL_VIDEO_EVENT, ShowMirrorInLocalVideoEvent);
wxDEFINE_EVENT(fwEVT_TOGGLE_VPP, ToggleVPPEvent);
wxDEFINE_EVENT(fwEVT_FOCUS_VIDEO, FocusVideoEvent);
// Shares its class with fwEVT_FOCUS_VIDEO, which is the constructor's default, so a poster must
// pass this type explicitly.
wxDEFINE_EVENT(fwEVT_FOCUS_ENDED, FocusVideoEvent);
wxDEFINE_EVENT(fwEVT_VIEW_MODE_CHANGE, OnViewModeChangeEvent);
wxDEFINE_EVENT(fwEVT_GALLERY_PAGE_BTN_ACTIVE, OnGalleryPageBtnActiveEvent);
wxDEFINE_EVENT(fwEVT_GALLERY_PAGE_BTN_DOWN, OnGalleryPageBtnDownEvent);
wxDEFINE_EVENT(fwEVT_MEETING_PANEL_VIEW_CLICK, MeetingPanelViewClickEvent);
wxDEFINE_EVENT(fwEVT_SERVER_CHANGE, ChangeServerEvent);
wxDEFINE_EVENT(fwEVT_QUIT_APP, QuitAppEvent);
}  // namespace Fenwyr

// These types belong to the outer namespace, matching their declarations; defined inside Fenwyr
// they would be different variables.
wxDEFINE_EVENT(vtEVT_AVATAR_DOWNLOADED, AvatarDownloadedEvent);
wxDEFINE_EVENT(vtEVT_UPDATE_CHECK_COMPLETE, UpdateCheckCompletedEvent);
wxDEFINE_EVENT(vtEVT_UPDATE_DOWNLOADING, UpdateDownloadingEvent);
wxDEFINE_EVENT(vtEVT_UPDATE_DOWNLOADED, UpdateDownloadedEvent);
wxDEFINE_EVENT(vtEVT_UPDATE_INSTALL, UpdateInstallEvent);
wxDEFINE_EVENT(vtEVT_UPDATE_POST_INSTALL, UpdatePostInstallEvent);

}  // namespace Veltrano
