// The platform family's registration ("Qozo.." stage): every row in its fixed order, the real
// routines beside the stubs that let scripts written for other platforms link and run.
#include "shell/platform_builtins.h"

#include "core/console.h"
#include "core/rvalue.h"
#include "script/object_model.h"
#include "world/views/device_builtins.h"

namespace {

// A name bound to a stub. It carries no routine of its own because the stub is passed once for a
// whole range of rows to AddStubs, so one table can only mix names that share the same fallback
// result.
struct StubRow {
    const char* name;
    // Handed unchanged to Code_Function_Add. Most rows hold a plain count, such as 4 for
    // push_local_notification, while some hold -1 instead, such as winphone_tile_cycle_images. The
    // stubs ignore their arguments, so this value matters to the registration and not to the
    // stub's result.
    int32_t argumentCount;
};
// A name bound to a routine of its own. Two rows may point at the same routine, which is how
// alternative spellings and prefixes of one built-in are made without a wrapper.
struct Row {
    // Points at a string literal in the tables below. Literals live as long as the program, so the
    // pointer stays valid after registration has returned.
    const char* name;
    // Must match the built-in signature used by the stubs at the end of the file: result by
    // reference, two instances, an argument count and the argument array.
    BuiltinRoutine routine;
    // Kept beside the routine because aliases repeat it: both names of a shared routine must carry
    // the same count, as Qozo_OpenURL_ext and url_open_ext both carry 2.
    int32_t argumentCount;
};

// Registers a whole table of real routines from its first row to its last. There is no range here,
// unlike AddStubs, so a group of real routines that must be interrupted by other rows has to be
// split into separate tables, as kEnvironmentA to kEnvironmentD are.
void Add(const Row* rows, size_t count)
{
    // Rows are added strictly in index order, since the position of a row in a table is part of
    // the fixed registration order. The final argument is the same false for every row, real or
    // stub.
    for (size_t i = 0; i < count; ++i) Code_Function_Add(rows[i].name, rows[i].routine, rows[i].argumentCount, false);
}
// Takes the table by reference so that the compiler deduces its length, which means a row added to
// a table is registered without a count to update. It accepts only true arrays; a pointer needs
// the overload above with an explicit count.
template <size_t N>
void Add(const Row (&rows)[N])
{
    // The second argument selects the overload taking a pointer and a count, so this call does not
    // come back to the template.
    Add(rows, N);
}
// Rows first to last (exclusive) of a table of `count` rows, each bound to `stub`; a range past the
// table's end stops at it.
void AddStubs(const StubRow* rows, size_t count, BuiltinRoutine stub, size_t first, size_t last)
{
    // Both bounds are tested on each step. For first 32 and last 33 it adds row 32 only; when
    // first is at or beyond count, or not below last, it adds nothing and gives no report, so a
    // wrong position constant shows up as missing names rather than as an error.
    for (size_t i = first; i < last && i < count; ++i) Code_Function_Add(rows[i].name, stub, rows[i].argumentCount, false);
}
// Deduces the table length and lets the range be left out. With both defaults the whole table is
// bound, as for kWin8Stubs; with only first given, the range runs to the end, so the last piece of
// kMinusOneStubs needs no end constant and picks up rows appended there.
template <size_t N>
void AddStubs(const StubRow (&rows)[N], BuiltinRoutine stub, size_t first = 0, size_t last = N)
{
    // Passing N as the count gives the worker its limit, so even an explicit last greater than the
    // table length cannot read past the array.
    AddStubs(rows, N, stub, first, last);
}

// The zero-stub names, in registration order (55 rows), taken in pieces by the order below.
const StubRow kZeroStubs[] = {
    {"push_local_notification", 4},
    {"push_get_first_local_notification", 1},
    {"push_get_next_local_notification", 1},
    {"push_cancel_local_notification", 1},
    {"push_get_application_badge_number", 0},
    {"push_set_application_badge_number", 1},
    {"achievement_available", 0},
    {"achievement_post_score", 2},
    {"achievement_post", 2},
    {"achievement_increment", 2},
    {"achievement_event", 1},
    {"achievement_login", 0},
    {"achievement_logout", 0},
    {"achievement_reset", 0},
    {"achievement_show_achievements", 0},
    {"achievement_show", 2},
    {"achievement_show_leaderboards", 0},
    {"achievement_load_friends", 0},
    {"achievement_load_leaderboard", 4},
    {"achievement_get_pic", 1},
    {"achievement_get_info", 1},
    {"achievement_load_progress", 0},
    {"achievement_send_challenge", 5},
    {"achievement_get_challenges", 0},
    {"achievement_show_challenge_notifications", 3},
    {"clickable_add", 6},
    {"clickable_add_ext", 8},
    {"clickable_change", 4},
    {"clickable_change_ext", 5},
    {"clickable_delete", 1},
    {"clickable_exists", 1},
    {"clickable_set_style", 2},
    {"Qozo_GetPlatform", 0},
    {"os_request_permission", 1},
    {"os_check_permission", 1},
    {"achievement_login_status", 0},
    {"winphone_tile_title", 1},
    {"winphone_tile_count", 1},
    {"winphone_tile_back_title", 1},
    {"winphone_tile_back_content", 1},
    {"winphone_tile_back_content_wide", 1},
    {"winphone_tile_front_image", 1},
    {"winphone_tile_front_image_small", 1},
    {"winphone_tile_front_image_wide", 1},
    {"winphone_tile_back_image", 1},
    {"winphone_tile_back_image_wide", 1},
    {"winphone_tile_background_color", 1},
    {"winphone_tile_background_colour", 1},
    {"winphone_tile_icon_image", 1},
    {"winphone_tile_small_icon_image", 1},
    {"winphone_tile_wide_content", 2},
    {"winphone_tile_cycle_images", -1},
    {"winphone_tile_small_background_image", 1},
    {"extension_stubfunc_real", 0},
    {"zmc_rewarded_ad", 6},
};

// Positions in kZeroStubs of the pieces the registration takes.
constexpr size_t kZeroPushAndAchievements = 25, kZeroClickableEnd = 32, kZeroPlatform = 32, kZeroPermissions = 33, kZeroLoginStatus = 35,
                 kZeroWinphone = 36, kZeroWinphoneEnd = 53, kZeroStubfuncReal = 53, kZeroRewardedAd = 54;

// The minus-one-stub names, in registration order (365 rows; psn_account_id_for_pad twice). The
// name with a space is registered as it was always registered, so that the rows after it keep
// their indices.
const StubRow kMinusOneStubs[] = {
    {"ps4_share_screenshot_enable", 1},
    {"ps4_share_video_enable", 1},
    {"ps4_touchpad_mouse_enable", 1},
    {"xboxone_get_user_count", 0},
    {"xboxone_get_user", 1},
    {"xboxone_get_activating_user", 1},
    {"xboxone_user_is_active", 1},
    {"xboxone_user_is_guest", 1},
    {"xboxone_user_is_signed_in", 1},
    {"xboxone_user_is_remote", 1},
    {"xboxone_gamedisplayname_for_user", 1},
    {"xboxone_appdisplayname_for_user", 1},
    {"xboxone_user_id_for_user", 1},
    {"xboxone_agegroup_for_user", 1},
    {"xboxone_gamerscore_for_user", 1},
    {"xboxone_reputation_for_user", 1},
    {"xboxone_user_for_pad", 1},
    {"xboxone_pad_count_for_user", 1},
    {"xboxone_pad_for_user", 2},
    {"xboxone_sponsor_for_user", 2},
    {"xboxone_show_account_picker", 2},
    {"xboxone_sprite_add_from_gamerpicture", 4},
    {"xboxone_show_profile_card_for_user", 2},
    {"xboxone_verify_string_async", 2},
    {"xboxone_find_controller_for_user", 1},
    {"xboxone_generate_player_session_id", 0},
    {"xboxone_set_savedata_user", 1},
    {"xboxone_get_savedata_user", 0},
    {"xboxone_get_file_error", 0},
    {"xboxone_was_terminated", 0},
    {"xboxone_is_suspending", 0},
    {"xboxone_is_constrained", 0},
    {"xboxone_suspend", 0},
    {"xboxone_show_help", 1},
    {"xboxone_check_privilege", 3},
    {"xboxone_fire_event", -1},
    {"xboxone_get_stats_for_user", -1},
    {"xboxone_stats_setup", 2},
    {"xboxone_stats_set_stat_real", 3},
    {"xboxone_stats_set_stat_int", 3},
    {"xboxone_stats_set_stat_string", 3},
    {"xboxone_stats_delete_stat", 2},
    {"xboxone_stats_get_stat", 2},
    {"xboxone_stats_get_stat_names", 1},
    {"xboxone_stats_add_user", 1},
    {"xboxone_stats_remove_user", 1},
    {"xboxone_stats_flush_user", 2},
    {"xboxone_stats_get_leaderboard", 6},
    {"xboxone_stats_get_social_leaderboard", 7},
    {"xboxone_achievements_set_progress", 3},
    {"xboxone_get_achievement", 2},
    {"xboxseriesxs_set_high_frame_rate", 1},
    {"xboxseriesxs_get_high_frame_rate", 0},
    {"xboxseriesxs_supports_high_frame_rate", 0},
    {"xboxone_streaming_is_enabled", 0},
    {"xboxone_streaming_set_show_controls", 1},
    {"xboxone_streaming_get_show_controls", 0},
    {"xboxone_streaming_get_info", 0},
    {"xboxone_set_rich_presence", 3},
    {"xboxone_update_recent_players", 2},
    {"xboxone_matchmaking_create", 4},
    {"xboxone_matchmaking_find", 3},
    {"xboxone_matchmaking_start", 1},
    {"xboxone_matchmaking_stop", 1},
    {"xboxone_matchmaking_session_get_users", 1},
    {"xboxone_matchmaking_session_leave", 1},
    {"xboxone_matchmaking_send_invites", 3},
    {"xboxone_matchmaking_set_joinable_session", 2},
    {"xboxone_matchmaking_join_invite", 4},
    {"xboxone_matchmaking_join_session", 3},
    {"xboxone_matchmaking_set_find_timeout", 1},
    {"xboxone_chat_add_user_to_channel", 2},
    {"xboxone_chat_remove_user_from_channel", 2},
    {"xboxone_chat_set_muted", 2},
    {"xboxone_chat_get_muted", 1},
    {"xboxone_chat_add_user", 1},
    {"xboxone_chat_remove_user", 1},
    {"xboxone_chat_set_communication_relationship", 3},
    {"xboxone_set_service_configuration_id", 1},
    {"xboxone_read_player_leaderboard", 4},
    {"xboxlive_get_user_count", 0},
    {"xboxlive_get_user", 1},
    {"xboxlive_get_activating_user", 1},
    {"xboxlive_user_is_active", 1},
    {"xboxlive_user_is_guest", 1},
    {"xboxlive_user_is_signed_in", 1},
    {"xboxlive_user_is_signing_in", 1},
    {"xboxlive_user_is_remote", 1},
    {"xboxlive_gamedisplayname_for_user", 1},
    {"xboxlive_appdisplayname_for_user", 1},
    {"xboxlive_gamertag_for_user", -1},
    {"xboxlive_user_id_for_user", 1},
    {"xboxlive_agegroup_for_user", 1},
    {"xboxlive_gamerscore_for_user", 1},
    {"xboxlive_reputation_for_user", 1},
    {"xboxlive_user_for_pad", 1},
    {"xboxlive_pad_count_for_user", 1},
    {"xboxlive_pad_for_user", 2},
    {"xboxlive_sponsor_for_user", 2},
    {"xboxlive_show_account_picker", 2},
    {"xboxlive_sprite_add_from_gamerpicture", 4},
    {"xboxlive_show_profile_card_for_user", 2},
    {"xboxlive_verify_string_async", 2},
    {"xboxlive_generate_player_session_id", 0},
    {"xboxlive_read_player_leaderboard", 4},
    {"xboxlive_achievement_show_achievements", 0},
    {"xboxlive_achievement_load_friends", 0},
    {"xboxlive_achievement_load_leaderboard", 4},
    {"xboxlive_set_savedata_user", 1},
    {"xboxlive_get_savedata_user", 0},
    {"xboxlive_get_file_error", 0},
    {"uwp_was_terminated", 0},
    {"uwp_is_suspending", 0},
    {"uwp_is_constrained", 0},
    {"uwp_suspend", 0},
    {"uwp_show_help", 1},
    {"uwp_check_privilege", 3},
    {"xboxlive_fire_event", -1},
    {"xboxlive_get_stats_for_user", -1},
    {"xboxlive_stats_setup", 2},
    {"xboxlive_stats_set_stat_real", 3},
    {"xboxlive_stats_set_stat_int", 3},
    {"xboxlive_stats_set_stat_string", 3},
    {"xboxlive_stats_delete_stat", 2},
    {"xboxlive_stats_get_stat", 2},
    {"xboxlive_stats_get_stat_names", 1},
    {"xboxlive_stats_add_user", 1},
    {"xboxlive_stats_remove_user", 1},
    {"xboxlive_stats_flush_user", 2},
    {"xboxlive_stats_get_leaderboard", 6},
    {"xboxlive_stats_get_social_leaderboard", 7},
    {"xboxlive_achievements_set_progress", 3},
    {"xboxlive_set_rich_presence", 3},
    {"xboxlive_matchmaking_create", -1},
    {"xboxlive_matchmaking_find", -1},
    {"xboxlive_matchmaking_start", 1},
    {"xboxlive_matchmaking_stop", 1},
    {"xboxlive_matchmaking_session_get_users", 1},
    {"xboxlive_matchmaking_session_leave", 1},
    {"xboxlive_matchmaking_send_invites", 3},
    {"xboxlive_matchmaking_set_joinable_session", 2},
    {"xboxlive_matchmaking_join_invite", 4},
    {"xboxlive_matchmaking_join_session", 3},
    {"xboxlive_matchmaking_set_find_timeout", 1},
    {"xboxlive_chat_add_user_to_channel", 2},
    {"xboxlive_chat_remove_user_from_channel", 2},
    {"xboxlive_chat_set_muted", 2},
    {"xboxlive_chat_get_muted", 1},
    {"xboxlive_chat_add_user", 1},
    {"xboxlive_chat_remove_user", 1},
    {"xboxlive_chat_set_communication_relationship", 3},
    {"xboxlive_set_service_configuration_id", 1},
    {"psn_save_data_backup", 2},
    {"psn_get_leaderboard_score_range", 4},
    {"psn_default_user_name", 0},
    {"psn_name_for_pad", 1},
    {"psn_age_level_for_pad", 1},
    {"psn_account_id_for_pad", 1},
    {"psn_unlock_trophy", 2},
    {"psn_get_trophy_unlock_state", 1},
    {"psn_init_np_libs", 3},
    {"psn_exit_np_libs", 0},
    {"psn_get_leaderboard_score", 2},
    {"psn_post_leaderboard_score", 3},
    {"psn_post_leaderboard_score_comment", 4},
    {"psn_check_np_availability", 2},
    {"psn_tick_error_dialog", 0},
    {"psn_get_friends_scores", 4},
    {"psn_name_for_user", 1},
    {"psn_default_user", 0},
    {"psn_user_for_pad", 1},
    {"matchmaking_reset_create_params", 0},
    {"matchmaking_add_create_param", 2},
    {"matchmaking_session_create", 2},
    {"matchmaking_session_get_users", 1},
    {"matchmaking_session_get_owner", 1},
    {"matchmaking_session_set_closed", 1},
    {"matchmaking_session_set_open", 1},
    {"matchmaking_session_set_hidden", 1},
    {"matchmaking_reset_find_params", 0},
    {"matchmaking_add_find_param", 3},
    {"matchmaking_session_find", 0},
    {"matchmaking_session_join", 1},
    {"matchmaking_session_leave", 1},
    {"matchmaking_session_update", 1},
    {"matchmaking_start", 2},
    {"matchmaking_stop", 0},
    {"matchmaking_session_invite_start", 1},
    {"matchmaking_send_invites_no_ui", 4},
    {"matchmaking_send_invites", 3},
    {"matchmaking_tick_invites", 0},
    {"matchmaking_join_invite", 1},
    {"psn_matchmaking_create_game_session", 0},
    {"psn_set_content_restriction", 1},
    {"psn_load_modules", 0},
    {"psn_get_avatar_url", 1},
    {"psn_get_tus_data", 2},
    {"psn_set_tus_data", 4},
    {"psn_get_tus_variable", 2},
    {"psn_set_tus_variable", 3},
    {"psn_delete_tus_data", 2},
    {"psn_content_restriction_add", 2},
    {"psn_mask_profanity", 1},
    {"psn_tick", 0},
    {"psn_init_trophy", 1},
    {"psn_init_leaderboard", 1},
    {"psn_np_status", 1},
    {"psn_show_error_dialog", 1},
    {"ps4_gamepad_reset_color", 1},
    {"ps4_gamepad_reset_colour", 1},
    {"zmc_start_movie_recording", 4},
    {"zmc_stop_movie_recording", 1},
    {"zmc_pause_movie_recording", 0},
    {"zmc_resume_movie_recording", 0},
    {"ps5_share_features_enable", 1},
    {"ps5_share_features_disable", 1},
    {"ps5_gamepad_reset_color", 1},
    {"ps5_gamepad_reset_colour", 1},
    {"ps5_gamepad_set_vibration_mode", 2},
    {"ps5_gamepad_set_trigger_effect_off", 2},
    {"ps5_gamepad_set_trigger_effect_feedback", 3},
    {"ps5_gamepad_set_trigger_effect_weapon", 5},
    {"ps5_gamepad_set_trigger_effect_vibration", 5},
    {"ps5_gamepad_get_trigger_effect_state", 2},
    {"ps5_set_high_frame_rate", 1},
    {"psn_account_id_for_pad", 1},
    {"psn_communication_restriction_status", 1},
    {"psn_post_uds_event", 3},
    {"switch_get_operation_mode", 0},
    {"switch_get_performance_mode", 0},
    {"switch_set_performance_config", 2},
    {"switch_set_cpu_boost_mode", 1},
    {"switch_get_performance_config", 1},
    {"switch_language_get_desired_language", 0},
    {"switch_set_local_network_mode", 1},
    {"switch_controller_vibration_permitted", 0},
    {"switch_controller_show_strap_guide", 0},
    {"switch_controller_support_show", 0},
    {"switch_controller_support_set_defaults", 0},
    {"switch_controller_support_set_all", 8},
    {"switch_controller_support_set_identification_color", 2},
    {"switch_controller_support_set_identification_colour", 2},
    {"switch_controller_support_set_show_explain_text", 1},
    {"switch_controller_support_set_show_identification_colors", 1},
    {"switch_controller_support_set_show_identification_colours", 1},
    {"switch_controller_support_set_left_justify", 1},
    {"switch_controller_support_set_permit_joycon_dual", 1},
    {"switch_controller_support_set_singleplayer_only", 1},
    {"switch_controller_support_set_maintain_connections", 1},
    {"switch_controller_support_set_player_min", 1},
    {"switch_controller_support_set_player_max", 1},
    {"switch_controller_support_set_explain_text", 2},
    {"switch_controller_support_get_player_count", 0},
    {"switch_controller_support_get_selected_id", 0},
    {"switch_controller_joycon_set_holdtype", 1},
    {"switch_controller_joycon_get_holdtype", 0},
    {"switch_controller_joycon_left_connected", 1},
    {"switch_controller_joycon_right_connected", 1},
    {"switch_controller_set_supported_styles", 1},
    {"switch_controller_get_supported_styles", 0},
    {"switch_controller_set_handheld_activation_mode", 1},
    {"switch_controller_get_handheld_activation_mode", 0},
    {"switch_controller_vibrate_hd", 6},
    {"switch_controller_acceleration", -1},
    {"switch_controller_angular_velocity", -1},
    {"switch_controller_direction", -1},
    {"switch_controller_angle", -1},
    {"switch_controller_is_at_rest", -1},
    {"switch_controller_get_sixaxis_handle_count", 1},
    {"switch_controller_set_gyro_zero_drift_mode", 2},
    {"switch_controller_get_gyro_zero_drift_mode", 3},
    {"switch_controller_is_sensor_fusion_enabled", 2},
    {"switch_controller_enable_sensor_fusion", 3},
    {"switch_controller_set_sensor_fusion_params", 4},
    {"switch_controller_get_sensor_fusion_params", 2},
    {"switch_controller_reset_sensor_fusion_params", 2},
    {"switch_screenshot_disable", 0},
    {"switch_screenshot_enable", 0},
    {"switch_screenshot_set_orientation", 1},
    {"switch_recording_enable", 0},
    {"switch_recording_disable", 0},
    {"switch_save_data_mount", 1},
    {"switch_save_data_commit", 0},
    {"switch_save_data_unmount", 0},
    {"switch_theme_set", 1},
    {"switch_add_ssl_certificate", 2},
    {"switch_set_net_autoconnect", 1},
    {"switch_accounts_get_accounts", 0},
    {"switch_accounts_get_nickname", 1},
    {"switch_accounts_get_handle", 1},
    {"switch_accounts_open_preselected_user", 0},
    {"switch_accounts_open_user", 1},
    {"switch_accounts_close_user", 1},
    {"switch_accounts_login_user", 1},
    {"switch_accounts_is_user_open", 1},
    {"switch_accounts_is_user_online", 1},
    {"switch_accounts_select_account", -1},
    {"switch_accounts_network_service_available", 1},
    {"switch_irsensor_get_mode", 1},
    {"switch_irsensor_set_mode", 2},
    {"switch_accounts_get_netid", 1},
    {"switch_irsensor_common_config_set_all", 5},
    {"switch_irsensor_common_config_set_exposure_time", 2},
    {"switch_irsensor_common_config_set_light_target", 2},
    {"switch_irsensor_common_config_set_gain", 2},
    {"switch_irsensor_common_config_is_negative_image_used", 2},
    {"switch_irsensor_cluster_config_set_defaults", 1},
    {"switch_irsensor_cluster_config_set_window_of_interest", 5},
    {"switch_irsensor_cluster_config_set_object_pixel_count_min", 2},
    {"switch_irsensor_cluster_config_set_object_pixel_count_max", 2},
    {"switch_irsensor_cluster_config_set_object_intensity_min", 2},
    {"switch_irsensor_cluster_config_set_external_light_filtering", 2},
    {"switch_irsensor_cluster_create_state_buffer", 1},
    {"switch_irsensor_moment_config_set_defaults", 1},
    {"switch_irsensor_moment_config_set_window_of_interest", 5},
    {"switch_irsensor_moment_config_set_preprocess", 2},
    {"switch_irsensor_moment_config_set_preprocess_intensity_threshold", 2},
    {"switch_irsensor_moment_create_state_buffer", 1},
    {"switch_irsensor_image_config_set_defaults", 1},
    {"switch_irsensor_image_config_set_format", 2},
    {"switch_irsensor_image_config_set_orig_format", 2},
    {"switch_irsensor_image_config_set_trimming_format", 2},
    {"switch_irsensor_image_config_set_trimming_start", 3},
    {"switch_irsensor_image_config_set_external_light_filtering", 2},
    {"switch_irsensor_image_create_state_buffers", 1},
    {"switch_irsensor_hand_config_set_mode", 2},
    {"switch_irsensor_hand_create_state_buffers", 1},
    {"switch_bnvib_load", 1},
    {"switch_bnvib_unload", 1},
    {"switch_bnvib_get_value", 2},
    {"switch_bnvib_is_looping", 1},
    {"switch_bnvib_get_loop_end_position", 1},
    {"switch_bnvib_get_loop_interval", 1},
    {"switch_bnvib_get_loop_start_position", 1},
    {"switch_bnvib_get_length", 1},
    {"switch_bnvib_get_sampling_rate", 1},
    {"switch_matchmaking_start", 1},
    {"switch_matchmaking_stop", 1},
    {"switch_matchmaking_session_create", 7},
    {"switch_matchmaking_session_leave", 2},
    {"switch_matchmaking_session_find", 3},
    {"switch_matchmaking_session_join", 2},
    {"switch_matchmaking_session_autojoin", 7},
    {"switch_gameserver_login_user", 3},
    {"switch_gameserver_logout_user", 1},
    {"switch_controller_get_default joycon_assignment", 0},
    {"switch_controller_set_default_joycon_assignment", 1},
    {"switch_controller_start_lr_assignment", 0},
    {"switch_controller_stop_lr_assignment", 0},
    {"switch_leaderboard_get_scores", -1},
    {"switch_leaderboard_post_score", 3},
    {"switch_leaderboard_post_common_data", -1},
    {"switch_error_show_os_code", 1},
    {"switch_error_get_os_code_info", 1},
    {"switch_error_begin", 0},
    {"switch_error_end", 0},
    {"switch_error_set_application_code", 1},
    {"switch_error_set_dialog_message", 1},
    {"switch_error_set_fullscreen_message", 1},
    {"switch_error_set_language_code", 1},
    {"switch_free_communication_start", 1},
    {"switch_free_communication_end", 0},
    {"switch_free_communication_available", 0},
    {"switch_check_profanity", 1},
    {"switch_mask_profanity", 1},
};

// Ends of the first two pieces of kMinusOneStubs (up to zmc_resume_movie_recording, then up to
// psn_post_uds_event); the third runs to the end.
constexpr size_t kMinusOneFirstEnd = 214, kMinusOneSecondEnd = 228;

// All 33 rows go to F_StubWin8, which writes a console message on each call, so these names are
// kept apart from the silent stub tables. They are registered in one run by Win8_RegisterFunctions
// and need no position constants.
const StubRow kWin8Stubs[] = {
    {"win8_livetile_tile_notification", 4},
    {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3},
    {"win8_share_screenshot", 2},
    {"win8_share_file", 3},
    {"win8_share_url", 3},
    {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2},
    {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3},
    {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1},
    {"win8_search_disable", 0},
    {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};

// All 21 rows go to F_StubUwp. Not every name beginning with uwp_ is here: uwp_was_terminated,
// uwp_suspend and four others sit in kMinusOneStubs, where they return -1 without a message. The
// rows are also not a copy of the win8 ones: uwp_appbar_add_element takes 7 arguments where
// win8_appbar_add_element takes 6.
const StubRow kUwpStubs[] = {
    {"uwp_livetile_tile_clear", 0},
    {"uwp_livetile_badge_notification", 1},
    {"uwp_livetile_badge_clear", 0},
    {"uwp_livetile_queue_enable", 1},
    {"uwp_secondarytile_pin", 8},
    {"uwp_secondarytile_delete", 1},
    {"uwp_secondarytile_badge_notification", 2},
    {"uwp_secondarytile_tile_clear", 1},
    {"uwp_secondarytile_badge_clear", 1},
    {"uwp_livetile_notification_begin", 1},
    {"uwp_livetile_notification_secondary_begin", 2},
    {"uwp_livetile_notification_expiry", 1},
    {"uwp_livetile_notification_tag", 1},
    {"uwp_livetile_notification_text_add", 1},
    {"uwp_livetile_notification_image_add", 1},
    {"uwp_livetile_notification_end", 0},
    {"uwp_livetile_notification_template_add", 1},
    {"uwp_appbar_enable", 1},
    {"uwp_appbar_add_element", 7},
    {"uwp_appbar_remove_element", 1},
    {"uwp_device_touchscreen_available", 0},
};

// Four routines under two sets of names, giving eight rows. A change to one of the routines
// therefore reaches scripts using either the Qozo_ name or the virtual_key_ name.
const Row kVirtualKeys[] = {
    {"Qozo_AddVirtualKey", F_VirtualKeyAdd, 5},   {"Qozo_DeleteVirtualKey", F_VirtualKeyDelete, 1},
    {"Qozo_ShowVirtualKey", F_VirtualKeyShow, 1}, {"Qozo_HideVirtualKey", F_VirtualKeyHide, 1},
    {"virtual_key_add", F_VirtualKeyAdd, 5},      {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},    {"virtual_key_hide", F_VirtualKeyHide, 1},
};
// Real routines that stand between the achievement stubs and the URL rows in the order, and so
// have a table of their own.
const Row kCloud[] = {
    {"cloud_file_save", F_CloudFileSave, 2}, {"cloud_string_save", F_CloudStringSave, 2}, {"cloud_synchronise", F_CloudSynchronise, 0}};
// Three routines appear twice, once under a Qozo_ name and once under a url_ name, with equal
// argument counts; url_get_domain has a single name. That makes seven rows for four routines.
const Row kUrls[] = {
    {"Qozo_OpenURL", F_UrlOpen, 1},          {"Qozo_OpenURL_ext", F_UrlOpenExt, 2},
    {"Qozo_OpenURL_full", F_UrlOpenFull, 3}, {"url_open", F_UrlOpen, 1},
    {"url_open_ext", F_UrlOpenExt, 2},       {"url_open_full", F_UrlOpenFull, 3},
    {"url_get_domain", F_UrlGetDomain, 1},
};
// A table of one row, because the Qozo_GetPlatform stub must come directly after it and before
// kEnvironmentB. The same routine is registered again there as get_timer.
const Row kEnvironmentA[] = {{"Qozo_GetTimer", F_GetTimer, 0}};
// F_OsGetConfig is reached by two names here, Qozo_GetConfig and os_get_config, and F_GetTimer
// gets its second name, so these eight rows bind six routines not already bound by kEnvironmentA.
const Row kEnvironmentB[] = {
    {"Qozo_GetDevice", F_QozoGetDevice, 0},  {"Qozo_GetCPUDetails", F_QozoGetCPUDetails, 0},
    {"Qozo_GetConfig", F_OsGetConfig, 0},    {"get_timer", F_GetTimer, 0},
    {"os_get_config", F_OsGetConfig, 0},     {"os_get_info", F_OsGetInfo, 0},
    {"os_get_language", F_OsGetLanguage, 0}, {"os_get_region", F_OsGetRegion, 0},
};
// Separate from kEnvironmentB because the two permission stubs, os_request_permission and
// os_check_permission, are registered between them.
const Row kEnvironmentC[] = {{"code_is_compiled", F_CodeIsCompiled, 0}};
// The British and American spellings of the last two rows share one routine. Both have to stay,
// each in its place, since removing either would move every later row as well as break scripts
// that use it.
const Row kDisplay[] = {
    {"display_get_dpi_x", F_DisplayGetDpiX, 0},
    {"display_get_dpi_y", F_DisplayGetDpiY, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
    {"display_set_gui_maximize", F_DisplaySetGuiMaximise, 2},
};
// These rows come straight after the device family's own registration, which is why they are not
// part of the earlier environment tables.
const Row kFocus[] = {{"os_is_paused", F_OsIsPaused, 0}, {"window_has_focus", F_WindowHasFocus, 0}};
// The unicode and utf8 names are bound to different routines for both MD5 and SHA-1, so they are
// not aliases: a digest depends on the bytes hashed, and the same text encoded in two ways
// generally gives two digests.
const Row kHashing[] = {
    {"base64_encode", F_Base64Encode, 1},      {"base64_decode", F_Base64Decode, 1}, {"md5_string_unicode", F_Md5StringUnicode, 1},
    {"md5_string_utf8", F_Md5StringUtf8, 1},   {"md5_file", F_Md5File, 1},           {"sha1_string_unicode", F_Sha1StringUnicode, 1},
    {"sha1_string_utf8", F_Sha1StringUtf8, 1}, {"sha1_file", F_Sha1File, 1},
};
// The last of the four environment tables, held apart because the device, focus and hashing rows
// all come between it and kEnvironmentC.
const Row kEnvironmentD[] = {
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"os_powersave_enable", F_OsPowersaveEnable, 1},
    {"os_lock_orientation", F_OsLockOrientation, 1},
    {"os_set_orientation_lock", F_OsSetOrientationLock, 2},
};
// The plain event has a fixed count of 1, while the extended one is registered with -1 in place of
// a count.
const Row kAnalytics[] = {{"analytics_event", F_AnalyticsEvent, 1}, {"analytics_event_ext", F_AnalyticsEventExt, -1}};
// Follows the winphone stubs in the order. Its first row, mvl_release_mode, is not a surface
// routine but holds this place in the sequence, so it should not be moved to an environment table.
const Row kSurface[] = {
    {"mvl_release_mode", F_MvlReleaseMode, 1},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
};
// The string partner of extension_stubfunc_real, which is registered just before it. The real one
// can share F_StubZero because its result is a number; this one is bound to its own routine.
const Row kStubfuncString[] = {{"extension_stubfunc_string", F_ExtensionStubfuncString, 0}};
// Placed between the first and second pieces of kMinusOneStubs, after the single zmc_rewarded_ad
// stub. The three other-looking neighbours in name, the zmc_ movie recording rows, are stubs in
// kMinusOneStubs.
const Row kInputPlayback[] = {
    {"zmc_record_input_playback", F_RecordInputPlayback, 1},
    {"zmc_save_input_playback", F_SaveInputPlayback, 1},
    {"zmc_input_playback", F_InputPlayback, 1},
};
// Fourteen real routines that divide the last two pieces of kMinusOneStubs, falling after
// psn_post_uds_event and before switch_get_operation_mode.
const Row kVideo[] = {
    {"video_open", F_VideoOpen, 1},
    {"video_close", F_VideoClose, 0},
    {"video_draw", F_VideoDraw, 0},
    {"video_set_volume", F_VideoSetVolume, 1},
    {"video_pause", F_VideoPause, 0},
    {"video_resume", F_VideoResume, 0},
    {"video_enable_loop", F_VideoEnableLoop, 1},
    {"video_seek_to", F_VideoSeekTo, 1},
    {"video_get_duration", F_VideoGetDuration, 0},
    {"video_get_position", F_VideoGetPosition, 0},
    {"video_get_status", F_VideoGetStatus, 0},
    {"video_get_format", F_VideoGetFormat, 0},
    {"video_is_looping", F_VideoIsLooping, 0},
    {"video_get_volume", F_VideoGetVolume, 0},
};

}  // namespace

// Always writes the real number 0 and leaves the arguments and both instances alone, so a query
// such as achievement_available or clickable_exists answers 0. It writes no message, which keeps
// scripts that poll these names every frame from filling the console.
void F_StubZero(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, 0.0); }

// Differs from F_StubZero only in the value. Scripts can compare the result, so moving a name
// between the two stub tables changes what they see: xboxone_get_user_count gives -1 here and
// would give 0 there.
void F_StubMinusOne(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, -1.0); }

// Reports and then returns 0, so the script carries on after the message. The result is the same
// as from F_StubZero; only the console line differs.
void F_StubWin8(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Written on every call with no once-only guard, so a script calling a win8_ name each frame
    // produces a line each frame. ErrorConsole is used directly and has to be set up before
    // scripts can reach this stub.
    ErrorConsole->Output("Windows8 functionality not supported\n");
    // The result is set explicitly so that a script reading it gets a defined number and not
    // whatever the caller's value held before.
    RValue_AssignReal(&result, 0.0);
}

// The counterpart of F_StubWin8 for kUwpStubs, with its own text so that the console shows which
// family of names the script used. The script still receives 0 and continues.
void F_StubUwp(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ErrorConsole->Output("Windows UWP functionality not supported\n");
    RValue_AssignReal(&result, 0.0);
}

// The sequence of calls is the data here: it merges the real tables with pieces of the two silent
// stub tables into one fixed order. Moving a call, or adding a row in the middle of a table,
// shifts the index of everything registered later. The pieces must also meet end to start, so that
// each row of kZeroStubs and kMinusOneStubs is taken exactly once.
void Platform_RegisterFunctions()
{
    Add(kVirtualKeys);
    // Rows 0 to 24 of kZeroStubs: six push_ names and nineteen achievement_ names. The end is
    // exclusive, so the next piece of the table starts at 25 itself.
    AddStubs(kZeroStubs, F_StubZero, 0, kZeroPushAndAchievements);
    Add(kCloud);
    Add(kUrls);
    // Rows 25 to 31, the seven clickable_ names. It resumes at the constant that ended the
    // previous piece, so no row is lost or repeated across the cloud and URL tables in between.
    AddStubs(kZeroStubs, F_StubZero, kZeroPushAndAchievements, kZeroClickableEnd);
    Add(kEnvironmentA);
    // One row, 32, written as a start and start plus one because the end is exclusive.
    // kZeroPlatform equals kZeroClickableEnd, and the two must move together if clickable rows are
    // added or removed.
    AddStubs(kZeroStubs, F_StubZero, kZeroPlatform, kZeroPlatform + 1);
    Add(kEnvironmentB);
    // Rows 33 and 34, the two permission names. The end is the position of
    // achievement_login_status, which is held back until the display rows are in.
    AddStubs(kZeroStubs, F_StubZero, kZeroPermissions, kZeroLoginStatus);
    Add(kEnvironmentC);
    Add(kDisplay);
    // Row 35 alone. This achievement_ name is registered far from the others, after the display
    // table, so it cannot be joined to the first piece without changing the order.
    AddStubs(kZeroStubs, F_StubZero, kZeroLoginStatus, kZeroLoginStatus + 1);
    // The device family registers its own rows here, in the middle of this sequence. Whatever
    // number it adds counts towards the position of all rows that follow, so a change in that
    // family also shifts the ones below.
    Device_RegisterBuiltins();
    Add(kFocus);
    Add(kHashing);
    Add(kEnvironmentD);
    Add(kAnalytics);
    // Rows 36 to 52, the seventeen winphone_tile_ names, ending where extension_stubfunc_real
    // begins.
    AddStubs(kZeroStubs, F_StubZero, kZeroWinphone, kZeroWinphoneEnd);
    Add(kSurface);
    // Row 53 alone, kept next to its string partner, which comes from a table of real routines.
    AddStubs(kZeroStubs, F_StubZero, kZeroStubfuncReal, kZeroStubfuncReal + 1);
    Add(kStubfuncString);
    // Rows 0 to 213, from ps4_share_screenshot_enable to zmc_resume_movie_recording. The first
    // psn_account_id_for_pad, at position 157, falls in this piece.
    AddStubs(kMinusOneStubs, F_StubMinusOne, 0, kMinusOneFirstEnd);
    // Row 54, the last of kZeroStubs, which completes that table: the pieces 0, 25, 32, 33, 35,
    // 36, 53 and 54 have now covered all 55 rows. It returns 0 although its neighbours on this
    // side return -1.
    AddStubs(kZeroStubs, F_StubZero, kZeroRewardedAd, kZeroRewardedAd + 1);
    Add(kInputPlayback);
    // Rows 214 to 227, fourteen names from ps5_share_features_enable to psn_post_uds_event. The
    // second psn_account_id_for_pad, at position 225, is registered here with the same stub and
    // count as the first; dropping it as a duplicate would shift the rows after it and put
    // kMinusOneSecondEnd out by one.
    AddStubs(kMinusOneStubs, F_StubMinusOne, kMinusOneFirstEnd, kMinusOneSecondEnd);
    Add(kVideo);
    // With no end given, this runs from row 228 to the table's length of 365, which is the 137
    // switch_ names.
    AddStubs(kMinusOneStubs, F_StubMinusOne, kMinusOneSecondEnd);
    // Comes last, so the internal routines take their positions after every row of this family.
    Object_RegisterInternalBuiltins();
}

// Registers the 54 rows that answer with a console message. Platform_RegisterFunctions does not
// call this, so the caller decides where these rows fall relative to the rest, and that placement
// affects the order in the same way.
void Win8_RegisterFunctions()
{
    // The whole table in one run, through the default range of AddStubs; the win8_ rows come
    // before the uwp_ ones.
    AddStubs(kWin8Stubs, F_StubWin8);
    AddStubs(kUwpStubs, F_StubUwp);
}
