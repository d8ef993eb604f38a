/*
 * Gives the views one shared list of names for the files they load, plus the configuration keys
 * they read along with them. Each path is an inline wxString, so the program holds a single object
 * per constant, and its address is the same in every source file that includes the header. Nothing
 * here opens a file or checks that it exists, and a wrong path compiles all the same. A new
 * picture takes a constant here and, to keep the promise made for AllResourcePaths(), an entry at
 * the matching place in its result.
 */
#pragma once

#include <vector>

#include <wx/string.h>

#include "util/Config.h"

// Every image and animation a view draws, as a path relative to the working directory
// (the executable's folder, where "res/" lies). PNG pictures are made at twice their
// design size and loaded with LoadScaledBitmap; ".gif" files are animations; the "_4k"
// variants are picked instead of the plain file when the screen scale reaches 1.5.
// The name of each constant is "RES_" and the path after "res/" in capitals, with every
// character other than a letter or digit turned into '_'.

namespace Veltrano {

// In-meeting window parts, bars and notices.
inline const wxString RES_MEETING_MODAL_CLOSE_PNG = wxS("res/meeting/modal_close.png");
// The word inline matters on these lines. A plain const at namespace scope is private to each
// source file that includes the header, so each would build its own copy of the whole list at
// start-up, and an address from AllResourcePaths() would not equal the address of the same
// constant elsewhere.
inline const wxString RES_MEETING_MODAL_CLOSE_S_PNG = wxS("res/meeting/modal_close_s.png");
// wxS() writes the literal in the character type that wxString itself stores, so building the
// string needs no conversion. Only the constant is in capitals: file names on Linux are
// case-sensitive, so the path has to match the file exactly.
inline const wxString RES_MEETING_APP_PNG = wxS("res/meeting/app.png");
inline const wxString RES_MEETING_APP_PRESS_PNG = wxS("res/meeting/app_press.png");
inline const wxString RES_MEETING_LEFT_ARROW_PNG = wxS("res/meeting/left_arrow.png");
inline const wxString RES_MEETING_LEFT_ARROW_PRESS_PNG = wxS("res/meeting/left_arrow_press.png");
inline const wxString RES_MEETING_BOARD_BG_PNG = wxS("res/meeting/board_bg.png");
// This is the one path directly under res/, so its constant has no folder part. The others start
// with RES_MEETING_ or RES_TOAST_, after the two folders in use.
inline const wxString RES_LOGO_PNG = wxS("res/logo.png");
inline const wxString RES_MEETING_QRCODE_CENTER_ICON_PNG = wxS("res/meeting/qrcode_center_icon.png");
// The _PRESS partners of this constant and the next are in the toolbar section below, not beside
// them as they are for APP and LEFT_ARROW above.
inline const wxString RES_MEETING_FLATMENUL_PNG = wxS("res/meeting/flatmenul.png");
inline const wxString RES_MEETING_FLATMENUR_PNG = wxS("res/meeting/flatmenur.png");
inline const wxString RES_MEETING_TITLEBAR_PNG = wxS("res/meeting/titlebar.png");
inline const wxString RES_MEETING_SHARINGBAR_PNG = wxS("res/meeting/sharingbar.png");
// TOAST is part of a file name in the meeting folder here. Constants that begin with RES_TOAST_
// belong to the folder res/toast/, so the prefixes cannot be swapped: by the naming rule,
// RES_TOAST_ERROR_PNG would mean res/toast/error.png.
inline const wxString RES_MEETING_TOAST_ERROR_PNG = wxS("res/meeting/toast_error.png");
inline const wxString RES_MEETING_TOAST_WARNING_PNG = wxS("res/meeting/toast_warning.png");
inline const wxString RES_MEETING_TOAST_INFO_PNG = wxS("res/meeting/toast_info.png");
inline const wxString RES_MEETING_NETWORK_ERROR_PNG = wxS("res/meeting/network_error.png");
inline const wxString RES_MEETING_SWITCH_BUTTON_ON_PNG = wxS("res/meeting/switch_button_on.png");
inline const wxString RES_MEETING_SWITCH_BUTTON_OFF_PNG = wxS("res/meeting/switch_button_off.png");

// Toolbar, device-state and list icons.
inline const wxString RES_MEETING_MIC_PNG = wxS("res/meeting/mic.png");
// Six files share the MIC stem: the plain one, _CLOSED, _Q, _3Q, _HALF and _FULL. The same six
// return further down with _L or _S after the variant, as in mic_3q.png, mic_3q_l.png and
// mic_3q_s.png. A variant added to one set needs its partners in the other two if views are to
// switch between the sets.
inline const wxString RES_MEETING_MIC_CLOSED_PNG = wxS("res/meeting/mic_closed.png");
inline const wxString RES_MEETING_MIC_Q_PNG = wxS("res/meeting/mic_q.png");
inline const wxString RES_MEETING_MIC_3Q_PNG = wxS("res/meeting/mic_3q.png");
inline const wxString RES_MEETING_MIC_HALF_PNG = wxS("res/meeting/mic_half.png");
inline const wxString RES_MEETING_MIC_FULL_PNG = wxS("res/meeting/mic_full.png");
inline const wxString RES_MEETING_CAMERA_PNG = wxS("res/meeting/camera.png");
inline const wxString RES_MEETING_CAMERA_DOT_PNG = wxS("res/meeting/camera_dot.png");
inline const wxString RES_MEETING_CAMERA_CLOSED_PNG = wxS("res/meeting/camera_closed.png");
inline const wxString RES_MEETING_SETTING_PNG = wxS("res/meeting/setting.png");
inline const wxString RES_MEETING_HANGUP_PNG = wxS("res/meeting/hangup.png");
// The constant repeats the path letter for letter, INVATE for invate. A new spelling has to be
// made in the constant, the path and the file on disk together.
inline const wxString RES_MEETING_INVATE_PNG = wxS("res/meeting/invate.png");
inline const wxString RES_MEETING_PARTICIPANTS_PNG = wxS("res/meeting/participants.png");
inline const wxString RES_MEETING_START_SHARING_PNG = wxS("res/meeting/start_sharing.png");
inline const wxString RES_MEETING_RECV_SHARING_PNG = wxS("res/meeting/recv_sharing.png");
inline const wxString RES_MEETING_STOP_SHARING_PNG = wxS("res/meeting/stop_sharing.png");
inline const wxString RES_MEETING_PAUSE_SHARING_PNG = wxS("res/meeting/pause_sharing.png");
inline const wxString RES_MEETING_ENTER_WB_PNG = wxS("res/meeting/enter_wb.png");
inline const wxString RES_MEETING_EXIT_WB_PNG = wxS("res/meeting/exit_wb.png");
// DEFAULT_USER and DEFAULT_DEV each come as _S and _L, and neither has a plain form to fall back
// on.
inline const wxString RES_MEETING_DEFAULT_USER_S_PNG = wxS("res/meeting/default_user_s.png");
inline const wxString RES_MEETING_DEFAULT_DEV_S_PNG = wxS("res/meeting/default_dev_s.png");
inline const wxString RES_MEETING_DEFAULT_USER_L_PNG = wxS("res/meeting/default_user_l.png");
inline const wxString RES_MEETING_DEFAULT_DEV_L_PNG = wxS("res/meeting/default_dev_l.png");
inline const wxString RES_MEETING_CALLING_PNG = wxS("res/meeting/calling.png");
inline const wxString RES_MEETING_REJECTED_PNG = wxS("res/meeting/rejected.png");
inline const wxString RES_MEETING_SIGNAL_LESS_PNG = wxS("res/meeting/signal_less.png");
inline const wxString RES_MEETING_MORE_PNG = wxS("res/meeting/more.png");
inline const wxString RES_MEETING_SETTING_EXPAND_PNG = wxS("res/meeting/setting_expand.png");
// The speaker set has three files, _MUTE, _HALF and _FULL, and no _Q or _3Q. A variant chosen for
// the microphone icon therefore cannot be carried over to the speaker icon by its suffix.
inline const wxString RES_MEETING_SPEAKER_MUTE_PNG = wxS("res/meeting/speaker_mute.png");
inline const wxString RES_MEETING_SPEAKER_HALF_PNG = wxS("res/meeting/speaker_half.png");
inline const wxString RES_MEETING_SPEAKER_FULL_PNG = wxS("res/meeting/speaker_full.png");
inline const wxString RES_MEETING_FLATMENUL_PRESS_PNG = wxS("res/meeting/flatmenul_press.png");
inline const wxString RES_MEETING_FLATMENUR_PRESS_PNG = wxS("res/meeting/flatmenur_press.png");
inline const wxString RES_MEETING_NOSELECT_PNG = wxS("res/meeting/noselect.png");
inline const wxString RES_MEETING_SELECTED_PNG = wxS("res/meeting/selected.png");

// Home screen, login and loading animations.
inline const wxString RES_MEETING_HOME_BACKGROUND_PNG = wxS("res/meeting/home_background.png");
// In this section CREATE, JOIN, SHARE, QUIT and SETTING each have a _PRESS file right after the
// plain one. The other HOME pictures have a single look.
inline const wxString RES_MEETING_HOME_CREATE_PNG = wxS("res/meeting/home_create.png");
inline const wxString RES_MEETING_HOME_CREATE_PRESS_PNG = wxS("res/meeting/home_create_press.png");
inline const wxString RES_MEETING_HOME_JOIN_PNG = wxS("res/meeting/home_join.png");
inline const wxString RES_MEETING_HOME_JOIN_PRESS_PNG = wxS("res/meeting/home_join_press.png");
inline const wxString RES_MEETING_HOME_SHARE_PNG = wxS("res/meeting/home_share.png");
inline const wxString RES_MEETING_HOME_SHARE_PRESS_PNG = wxS("res/meeting/home_share_press.png");
inline const wxString RES_MEETING_HOME_EQUIP_ICON_PNG = wxS("res/meeting/home_equip_icon.png");
inline const wxString RES_MEETING_HOME_QUIT_PNG = wxS("res/meeting/home_quit.png");
inline const wxString RES_MEETING_HOME_QUIT_PRESS_PNG = wxS("res/meeting/home_quit_press.png");
inline const wxString RES_MEETING_HOME_SETTING_PNG = wxS("res/meeting/home_setting.png");
inline const wxString RES_MEETING_HOME_SETTING_PRESS_PNG = wxS("res/meeting/home_setting_press.png");
inline const wxString RES_MEETING_HOME_ABOUT_WAVE_PNG = wxS("res/meeting/home_about_wave.png");
inline const wxString RES_MEETING_HOME_JOIN_DAIL_BUTTON_PNG = wxS("res/meeting/home_join_dail_button.png");
inline const wxString RES_MEETING_HOME_JOIN_DAIL_DELETE_PNG = wxS("res/meeting/home_join_dail_delete.png");
inline const wxString RES_MEETING_HOME_DOWNLOAD_OK_PNG = wxS("res/meeting/home_download_ok.png");
inline const wxString RES_MEETING_HOME_LOGIN_FAILED_PNG = wxS("res/meeting/home_login_failed.png");
// At screen scale 1.25 the rule at the top gives loading_quicker.gif, and from 1.5 up it gives
// loading_quicker_4k.gif. Both files of such a pair have to be shipped, since the screen decides
// which one is asked for.
inline const wxString RES_MEETING_LOADING_QUICKER_GIF = wxS("res/meeting/loading_quicker.gif");
inline const wxString RES_MEETING_LOADING_QUICKER_4K_GIF = wxS("res/meeting/loading_quicker_4k.gif");
inline const wxString RES_MEETING_MESSAGE_LOADING_GIF = wxS("res/meeting/message_loading.gif");
inline const wxString RES_MEETING_MESSAGE_LOADING_4K_GIF = wxS("res/meeting/message_loading_4k.gif");
inline const wxString RES_MEETING_HOME_FAIL_LOGIN_HINT_ICON_PNG = wxS("res/meeting/home_fail_login_hint_icon.png");

// Large and small microphone-level icons, floating-video controls, about box.
inline const wxString RES_MEETING_MIC_L_PNG = wxS("res/meeting/mic_l.png");
inline const wxString RES_MEETING_MIC_CLOSED_L_PNG = wxS("res/meeting/mic_closed_l.png");
inline const wxString RES_MEETING_MIC_Q_L_PNG = wxS("res/meeting/mic_q_l.png");
inline const wxString RES_MEETING_MIC_3Q_L_PNG = wxS("res/meeting/mic_3q_l.png");
inline const wxString RES_MEETING_MIC_HALF_L_PNG = wxS("res/meeting/mic_half_l.png");
inline const wxString RES_MEETING_MIC_FULL_L_PNG = wxS("res/meeting/mic_full_l.png");
inline const wxString RES_MEETING_SIGNAL_LESS_L_PNG = wxS("res/meeting/signal_less_l.png");
inline const wxString RES_MEETING_MIC_S_PNG = wxS("res/meeting/mic_s.png");
inline const wxString RES_MEETING_MIC_CLOSED_S_PNG = wxS("res/meeting/mic_closed_s.png");
inline const wxString RES_MEETING_MIC_Q_S_PNG = wxS("res/meeting/mic_q_s.png");
inline const wxString RES_MEETING_MIC_3Q_S_PNG = wxS("res/meeting/mic_3q_s.png");
inline const wxString RES_MEETING_MIC_HALF_S_PNG = wxS("res/meeting/mic_half_s.png");
inline const wxString RES_MEETING_MIC_FULL_S_PNG = wxS("res/meeting/mic_full_s.png");
inline const wxString RES_MEETING_SIGNAL_LESS_S_PNG = wxS("res/meeting/signal_less_s.png");
// Two choices give four files: collapse or expand, each plain or pressed. Both plain files come
// first here, unlike the home screen pairs, where each pressed file follows its plain one.
inline const wxString RES_MEETING_FLAT_COLLAPSE_PNG = wxS("res/meeting/flat_collapse.png");
inline const wxString RES_MEETING_FLAT_EXPAND_PNG = wxS("res/meeting/flat_expand.png");
inline const wxString RES_MEETING_FLAT_COLLAPSE_PRESS_PNG = wxS("res/meeting/flat_collapse_press.png");
inline const wxString RES_MEETING_FLAT_EXPAND_PRESS_PNG = wxS("res/meeting/flat_expand_press.png");
inline const wxString RES_MEETING_WAVE_PNG = wxS("res/meeting/wave.png");
inline const wxString RES_MEETING_HOME_ABOUT_LOGO_PNG = wxS("res/meeting/home_about_logo.png");

// Page buttons, gallery pager, settings icons, waiting picture.
inline const wxString RES_MEETING_PAGEDOWN_PNG = wxS("res/meeting/pagedown.png");
inline const wxString RES_MEETING_PAGEUP_PNG = wxS("res/meeting/pageup.png");
inline const wxString RES_MEETING_PAGEDOWN_D_PNG = wxS("res/meeting/pagedown_d.png");
inline const wxString RES_MEETING_PAGEUP_D_PNG = wxS("res/meeting/pageup_d.png");
inline const wxString RES_MEETING_GALLERY_PAGEDOWN_PNG = wxS("res/meeting/gallery_pagedown.png");
inline const wxString RES_MEETING_GALLERY_PAGEUP_PNG = wxS("res/meeting/gallery_pageup.png");
inline const wxString RES_MEETING_GALLERY_PAGEDOWN_D_PNG = wxS("res/meeting/gallery_pagedown_d.png");
inline const wxString RES_MEETING_GALLERY_PAGEUP_D_PNG = wxS("res/meeting/gallery_pageup_d.png");
// GALLERY_PAGER has a plain and an _OFF form but no _D, while GALLERY_PAGEDOWN and GALLERY_PAGEUP
// have all three. Code that handles the gallery icons as one pattern has to treat the pager apart.
inline const wxString RES_MEETING_GALLERY_PAGER_PNG = wxS("res/meeting/gallery_pager.png");
inline const wxString RES_MEETING_GALLERY_PAGEDOWN_OFF_PNG = wxS("res/meeting/gallery_pagedown_off.png");
inline const wxString RES_MEETING_GALLERY_PAGEUP_OFF_PNG = wxS("res/meeting/gallery_pageup_off.png");
inline const wxString RES_MEETING_GALLERY_PAGER_OFF_PNG = wxS("res/meeting/gallery_pager_off.png");
inline const wxString RES_MEETING_SETTING_MIC_PNG = wxS("res/meeting/setting_mic.png");
// This set has five files, without a _CLOSED, and its order differs from the toolbar set: _HALF
// and _FULL stand before _Q and _3Q. As AllResourcePaths() keeps declaration order, an offset from
// the plain icon does not pick the same variant in both sets: three entries after MIC comes
// MIC_3Q, but three after SETTING_MIC comes SETTING_MIC_Q.
inline const wxString RES_MEETING_SETTING_MIC_HALF_PNG = wxS("res/meeting/setting_mic_half.png");
inline const wxString RES_MEETING_SETTING_MIC_FULL_PNG = wxS("res/meeting/setting_mic_full.png");
inline const wxString RES_MEETING_SETTING_MIC_Q_PNG = wxS("res/meeting/setting_mic_q.png");
inline const wxString RES_MEETING_SETTING_MIC_3Q_PNG = wxS("res/meeting/setting_mic_3q.png");
inline const wxString RES_MEETING_SETTING_GALLERY_PNG = wxS("res/meeting/setting_gallery.png");
inline const wxString RES_MEETING_SETTING_SPEAKER_PNG = wxS("res/meeting/setting_speaker.png");
inline const wxString RES_MEETING_WAIT_OTHER_JOIN_PNG = wxS("res/meeting/wait_other_join.png");

// Annotation (comment) controls.
inline const wxString RES_MEETING_CMT_R_PNG = wxS("res/meeting/cmt_r.png");
inline const wxString RES_MEETING_CMT_R_PRESS_PNG = wxS("res/meeting/cmt_r_press.png");
// CMT_ and COMMENT_ are separate sets of files, not two names for one. The first marks its second
// look with _PRESS, the other with _REVERSE, as EXIT, ERASER and COLOR below also do.
inline const wxString RES_MEETING_CMT_L_PNG = wxS("res/meeting/cmt_l.png");
inline const wxString RES_MEETING_CMT_L_PRESS_PNG = wxS("res/meeting/cmt_l_press.png");
inline const wxString RES_MEETING_COMMENT_LEFT_PNG = wxS("res/meeting/comment_left.png");
inline const wxString RES_MEETING_COMMENT_LEFT_REVERSE_PNG = wxS("res/meeting/comment_left_reverse.png");
inline const wxString RES_MEETING_COMMENT_RIGHT_PNG = wxS("res/meeting/comment_right.png");
inline const wxString RES_MEETING_COMMENT_RIGHT_REVERSE_PNG = wxS("res/meeting/comment_right_reverse.png");
inline const wxString RES_MEETING_COMMENT_MIDDLE_PNG = wxS("res/meeting/comment_middle.png");
inline const wxString RES_MEETING_COMMENT_MIDDLE_REVERSE_PNG = wxS("res/meeting/comment_middle_reverse.png");
inline const wxString RES_MEETING_EXIT_PNG = wxS("res/meeting/exit.png");
inline const wxString RES_MEETING_EXIT_REVERSE_PNG = wxS("res/meeting/exit_reverse.png");
inline const wxString RES_MEETING_ERASER_PNG = wxS("res/meeting/eraser.png");
inline const wxString RES_MEETING_ERASER_REVERSE_PNG = wxS("res/meeting/eraser_reverse.png");
inline const wxString RES_MEETING_COLOR_PNG = wxS("res/meeting/color.png");
inline const wxString RES_MEETING_COLOR_REVERSE_PNG = wxS("res/meeting/color_reverse.png");
inline const wxString RES_MEETING_CLEAN_THUMB_PNG = wxS("res/meeting/clean_thumb.png");
inline const wxString RES_MEETING_SLIDE_BG_PNG = wxS("res/meeting/slide_bg.png");

// Toasts.
inline const wxString RES_TOAST_MIC_PNG = wxS("res/toast/mic.png");
// The file names mic, enter_wb, exit_wb, locked and unlocked occur in both folders, so only the
// folder part of the constant tells them apart: RES_TOAST_MIC_PNG and RES_MEETING_MIC_PNG are
// different paths.
inline const wxString RES_TOAST_MUTE_PNG = wxS("res/toast/mute.png");
inline const wxString RES_TOAST_END_PNG = wxS("res/toast/end.png");
inline const wxString RES_TOAST_ACTING_HOST_PNG = wxS("res/toast/acting_host.png");
inline const wxString RES_TOAST_ACTING_HOST_R_PNG = wxS("res/toast/acting_host_r.png");
inline const wxString RES_TOAST_HOST_PNG = wxS("res/toast/host.png");
inline const wxString RES_TOAST_POINT_PNG = wxS("res/toast/point.png");
inline const wxString RES_TOAST_LOADING_GIF = wxS("res/toast/loading.gif");
inline const wxString RES_TOAST_LOADING_4K_GIF = wxS("res/toast/loading_4k.gif");
inline const wxString RES_TOAST_ENTER_WB_PNG = wxS("res/toast/enter_wb.png");
inline const wxString RES_TOAST_EXIT_WB_PNG = wxS("res/toast/exit_wb.png");
inline const wxString RES_TOAST_DCLICK_SCREEN_PNG = wxS("res/toast/dclick_screen.png");
inline const wxString RES_TOAST_LOCKED_PNG = wxS("res/toast/locked.png");
inline const wxString RES_TOAST_UNLOCKED_PNG = wxS("res/toast/unlocked.png");

// Lock, host and service-menu icons.
inline const wxString RES_MEETING_LOCKED_PNG = wxS("res/meeting/locked.png");
inline const wxString RES_MEETING_UNLOCKED_PNG = wxS("res/meeting/unlocked.png");
inline const wxString RES_MEETING_HOME_LOCK_PNG = wxS("res/meeting/home_lock.png");
inline const wxString RES_MEETING_HOST_INDICATOR_PNG = wxS("res/meeting/host_indicator.png");
inline const wxString RES_MEETING_HOST_INDICATOR_S_PNG = wxS("res/meeting/host_indicator_s.png");
// The extension belongs to the constant's name, which is what keeps host_indicator.png and
// host_indicator.ico apart. This constant and the next are the only .ico paths in the list, and
// they form a plain and _4k pair like the animations.
inline const wxString RES_MEETING_HOST_INDICATOR_ICO = wxS("res/meeting/host_indicator.ico");
inline const wxString RES_MEETING_HOST_INDICATOR_4K_ICO = wxS("res/meeting/host_indicator_4k.ico");
inline const wxString RES_MEETING_SERVICE_PNG = wxS("res/meeting/service.png");
inline const wxString RES_MEETING_SERVICE_PRESS_PNG = wxS("res/meeting/service_press.png");
// _DOT combines with _PRESS, so the service icon has four files. The order of the suffixes is
// fixed by the path: PRESS_DOT, not DOT_PRESS.
inline const wxString RES_MEETING_SERVICE_DOT_PNG = wxS("res/meeting/service_dot.png");
inline const wxString RES_MEETING_SERVICE_PRESS_DOT_PNG = wxS("res/meeting/service_press_dot.png");
inline const wxString RES_MEETING_NO_ENTERPRISE_PNG = wxS("res/meeting/no_enterprise.png");
inline const wxString RES_MEETING_HAS_ENTERPRISE_PNG = wxS("res/meeting/has_enterprise.png");
inline const wxString RES_MEETING_MORE_TRIANGLE_L_A_PNG = wxS("res/meeting/more_triangle_l_a.png");
inline const wxString RES_MEETING_MORE_TRIANGLE_L_PNG = wxS("res/meeting/more_triangle_l.png");
inline const wxString RES_MEETING_MORE_TRIANGLE_R_A_PNG = wxS("res/meeting/more_triangle_r_a.png");
inline const wxString RES_MEETING_MORE_TRIANGLE_R_PNG = wxS("res/meeting/more_triangle_r.png");

// Only in the incoming-call dialog's revision of the list, drawn by neither program.
inline const wxString RES_MEETING_ASK_FOR_SPEAK_2X_PNG = wxS("res/meeting/ask_for_speak@2x.png");
inline const wxString RES_MEETING_ASK_FOR_SPEAK_POPUP_2X_PNG = wxS("res/meeting/ask_for_speak_popup@2x.png");
inline const wxString RES_MEETING_ASK_HANG_ICON_PNG = wxS("res/meeting/ask_hang_icon.png");
inline const wxString RES_MEETING_TOOLBOX_ASKFORSPEAK_ACTIVE_2X_PNG = wxS("res/meeting/toolbox_askforspeak_active@2x.png");
inline const wxString RES_MEETING_TOOLBOX_ASKFORSPEAK_NORMAL_2X_PNG = wxS("res/meeting/toolbox_askforspeak_normal@2x.png");
inline const wxString RES_MEETING_REQUEST_SPEAKING_PERMIT_PNG = wxS("res/meeting/request_speaking_permit.png");
inline const wxString RES_MEETING_REQUEST_SPEAKING_REVOKE_PNG = wxS("res/meeting/request_speaking_revoke.png");
inline const wxString RES_MEETING_SELECTED_DISABLE_PNG = wxS("res/meeting/selected_disable.png");
// The @2x is only part of the path. By the rule at the top a PNG is made at twice its design size
// with or without this mark, so a picture designed at 40 pixels is an 80-pixel file either way.
inline const wxString RES_MEETING_QR_LOADING_2X_PNG = wxS("res/meeting/qr_loading@2x.png");
inline const wxString RES_MEETING_QR_ERROR_2X_PNG = wxS("res/meeting/qr_error@2x.png");
inline const wxString RES_MEETING_EXPAND_UP_PNG = wxS("res/meeting/expand_up.png");
inline const wxString RES_MEETING_EXPAND_DOWN_PNG = wxS("res/meeting/expand_down.png");
// The first TOAST is the folder and the second belongs to the file name, so the doubled word is
// needed.
inline const wxString RES_TOAST_TOAST_MAIN_VENUE_2X_PNG = wxS("res/toast/toast_main_venue@2x.png");
inline const wxString RES_MEETING_MAIN_VENUE_INDICATOR_2X_PNG = wxS("res/meeting/main_venue_indicator@2x.png");

// Configuration keys that the views read with these pictures (defaults: "org" empty,
// self-view as active video false, mirrored local video true; beautify is reserved).
inline const wxString& CONFIG_KEY_ORG = Fenwyr::ConfigKey::ORG;
// This is a reference, not a string with its own text: the key is spelled in Fenwyr::ConfigKey
// alone, and a change there reaches the views without an edit here.
inline const wxString& CONFIG_KEY_SELF_ACTIVE = Fenwyr::ConfigKey::SELF_ACTIVE;
inline const wxString& CONFIG_KEY_VIDEO_MIRROR = Fenwyr::ConfigKey::VIDEO_MIRROR;
// Unlike the three keys above, this one holds its own text, so a rename has to be made on this
// line. The keys are not file paths and have no place in the result of AllResourcePaths() below.
// The pointers in that result refer to the path constants themselves, which live as long as the
// program, so a caller may keep them and must not delete them.
inline const wxString CONFIG_KEY_BEAUTIFY = wxS("video_options/beautify");

// Every path above, in declaration order.
const std::vector<const wxString*>& AllResourcePaths();

}  // namespace Veltrano
