/*
 * Holds the fixed texts that name usage events, each a view of a string literal, so a constant can
 * be stored or passed on without a copy. A caller hands one to
 * LogRequestModel::postJsonLogWithAction, which puts it in the record's "action" without comparing
 * it with the list kept here, so an unlisted name is sent like a listed one. The two patterns need
 * their number filled in before that call. The array at the end repeats the constants in the order
 * of their declaration for code that looks names up, and it has to be kept in step by hand.
 */
#pragma once

#include <array>
#include <string_view>

namespace mirel {

// The action names of usage events (LogRequestModel). The collector counts by these exact texts.
// Two of them are patterns: format them with kit::format and the number the comment names.
namespace LogAction {
// Apart from the two patterns, each identifier is spelled exactly like its text. Renaming only the
// identifier leaves what is sent unchanged, while changing the text makes the collector count a
// different action.
inline constexpr std::string_view request_time = "request_time";
inline constexpr std::string_view request_server_error = "request_server_error";
inline constexpr std::string_view request_error = "request_error";
// This text is also the beginning of bbs_new_comment_emotion, as bbs_new_topic is of several
// longer names. Names must be compared whole, since a prefix match would put different events
// under one count.
inline constexpr std::string_view bbs_new_comment = "bbs_new_comment";
// The two _succ names are actions separate from bbs_modify_name and bbs_modify_avatar below, so
// sending one adds nothing to the count of the other.
inline constexpr std::string_view bbs_modify_name_succ = "bbs_modify_name_succ";
inline constexpr std::string_view bbs_modify_avatar_succ = "bbs_modify_avatar_succ";
inline constexpr std::string_view startup_splash = "startup_splash";
inline constexpr std::string_view my_combination_count = "my_combination_count";
inline constexpr std::string_view my_recent_count = "my_recent_count";
inline constexpr std::string_view my_star_count = "my_star_count";
inline constexpr std::string_view app_crash = "app_crash";
// Must go through kit::format first, because makeRecord fills nothing in: the number 2 gives
// "main_tab_click_2". The formatted text need only live as long as the call, since the record is
// built before postJsonLogWithAction returns.
inline constexpr std::string_view main_tab_click_format = "main_tab_click_%ld";  // the tab index, +1 for "我的" and "关于"
inline constexpr std::string_view bbs_modify_avatar = "bbs_modify_avatar";
inline constexpr std::string_view bbs_modify_name = "bbs_modify_name";
// In the click and send names here "star" comes last, beside "generate" and "recent". In
// emotion_star_bigPic and emotion_star_new it stands in the middle, so emotion_send_star and
// emotion_star_new are not variants of one name.
inline constexpr std::string_view emotion_click_generate = "emotion_click_generate";
inline constexpr std::string_view emotion_click_recent = "emotion_click_recent";
inline constexpr std::string_view emotion_click_star = "emotion_click_star";
inline constexpr std::string_view emotion_send_generate = "emotion_send_generate";
inline constexpr std::string_view emotion_send_recent = "emotion_send_recent";
inline constexpr std::string_view emotion_send_star = "emotion_send_star";
// The capital P is part of the text, and a lower-case spelling would be another action. This group
// has a send and a star name but no click name.
inline constexpr std::string_view emotion_send_bigPic = "emotion_send_bigPic";
inline constexpr std::string_view emotion_star_bigPic = "emotion_star_bigPic";
inline constexpr std::string_view emotion_page_send_to_wx = "emotion_page_send_to_wx";
// Singular "moment" here, but plural in template_share_to_moments. The template names also say
// "share" where these say "send", so one set cannot be derived from the other by swapping the
// prefix.
inline constexpr std::string_view emotion_page_send_to_moment = "emotion_page_send_to_moment";
inline constexpr std::string_view emotion_page_send_to_qq = "emotion_page_send_to_qq";
inline constexpr std::string_view emotion_page_send_to_qzone = "emotion_page_send_to_qzone";
inline constexpr std::string_view emotion_page_save_to_local = "emotion_page_save_to_local";
inline constexpr std::string_view template_save = "template_save";
inline constexpr std::string_view template_share_to_wx = "template_share_to_wx";
inline constexpr std::string_view template_share_to_moments = "template_share_to_moments";
inline constexpr std::string_view template_share_to_qq = "template_share_to_qq";
inline constexpr std::string_view template_share_to_qzone = "template_share_to_qzone";
inline constexpr std::string_view template_click_icon = "template_click_icon";
inline constexpr std::string_view template_search_result_click = "template_search_result_click";
inline constexpr std::string_view combination_home_template = "combination_home_template";
inline constexpr std::string_view combination_home_search = "combination_home_search";
inline constexpr std::string_view combination_latest_template = "combination_latest_template";
inline constexpr std::string_view combination_latest_btn_back = "combination_latest_btn_back";
inline constexpr std::string_view combination_classify_btn_back = "combination_classify_btn_back";
// Each category gets an action of its own: id 12 gives "combination_classify_tag_12". The list at
// the end holds the unfilled pattern, so a formatted name equals none of its entries; look up the
// constant before the number goes in.
inline constexpr std::string_view combination_classify_tag_format = "combination_classify_tag_%ld";  // the category id
inline constexpr std::string_view combination_tab_classify = "combination_tab_classify";
inline constexpr std::string_view combination_tab_hot = "combination_tab_hot";
inline constexpr std::string_view combination_tab_latest = "combination_tab_latest";
// The search names end in _init or _no_result, and the ending is part of the action. The back, go,
// hot page and hot tag names exist with both endings, the two history names only with _init, so do
// not build a name by joining an ending to a stem.
inline constexpr std::string_view combination_search_btn_back_init = "combination_search_btn_back_init";
inline constexpr std::string_view combination_search_btn_back_no_result = "combination_search_btn_back_no_result";
inline constexpr std::string_view combination_search_btn_go_init = "combination_search_btn_go_init";
inline constexpr std::string_view combination_search_btn_go_no_result = "combination_search_btn_go_no_result";
inline constexpr std::string_view combination_search_history_clean_init = "combination_search_history_clean_init";
inline constexpr std::string_view combination_search_history_tag_init = "combination_search_history_tag_init";
inline constexpr std::string_view combination_search_hot_page_init = "combination_search_hot_page_init";
inline constexpr std::string_view combination_search_hot_page_no_result = "combination_search_hot_page_no_result";
inline constexpr std::string_view combination_search_hot_tag_init = "combination_search_hot_tag_init";
inline constexpr std::string_view combination_search_hot_tag_no_result = "combination_search_hot_tag_no_result";
// The new_pic_ names and the emotion_..._new names below are two distinct sets with click, send
// and star in each. They are counted apart, so choosing from the wrong set moves the event to
// another count.
inline constexpr std::string_view new_pic_click = "new_pic_click";
inline constexpr std::string_view new_pic_send = "new_pic_send";
inline constexpr std::string_view new_pic_star = "new_pic_star";
inline constexpr std::string_view emotion_click_new = "emotion_click_new";
inline constexpr std::string_view emotion_send_new = "emotion_send_new";
inline constexpr std::string_view emotion_star_new = "emotion_star_new";
inline constexpr std::string_view main_square_detail_pv = "main_square_detail_pv";
inline constexpr std::string_view main_square_all_click = "main_square_all_click";
inline constexpr std::string_view main_square_hot_click = "main_square_hot_click";
inline constexpr std::string_view main_theme_detail_pv = "main_theme_detail_pv";
// Shares the "main_tab_" beginning with main_tab_click_format but is a complete text, to be sent
// without formatting. The same holds for main_tab_theme.
inline constexpr std::string_view main_tab_square = "main_tab_square";
inline constexpr std::string_view main_tab_theme = "main_tab_theme";
inline constexpr std::string_view topic_new_button = "topic_new_button";
// Its counterpart ending in _theme is declared near the end of the list, away from this one. Both
// begin with the whole of bbs_new_topic, which is an action in its own right.
inline constexpr std::string_view bbs_new_topic_button_home = "bbs_new_topic_button_home";
inline constexpr std::string_view bbs_new_topic = "bbs_new_topic";
inline constexpr std::string_view bbs_new_topic_emotion = "bbs_new_topic_emotion";
inline constexpr std::string_view theme_new_topic_emotion = "theme_new_topic_emotion";
inline constexpr std::string_view bbs_publish_location = "bbs_publish_location";
inline constexpr std::string_view bbs_publish_square = "bbs_publish_square";
inline constexpr std::string_view bbs_publish_theme = "bbs_publish_theme";
inline constexpr std::string_view bbs_detail_pv = "bbs_detail_pv";
inline constexpr std::string_view bbs_theme_tag = "bbs_theme_tag";
inline constexpr std::string_view bbs_title_detai = "bbs_title_detai";
inline constexpr std::string_view bbs_new_comment_emotion = "bbs_new_comment_emotion";
inline constexpr std::string_view theme_new_comment_emotion = "theme_new_comment_emotion";
inline constexpr std::string_view theme_detail_hot_click = "theme_detail_hot_click";
inline constexpr std::string_view emotion_click_bbs = "emotion_click_bbs";
inline constexpr std::string_view emotion_send_bbs = "emotion_send_bbs";
inline constexpr std::string_view emotion_star_bbs = "emotion_star_bbs";
inline constexpr std::string_view main_theme_favourite = "main_theme_favourite";
inline constexpr std::string_view main_theme_find_more = "main_theme_find_more";
inline constexpr std::string_view find_more_my_own = "find_more_my_own";
// Three names that differ only in what follows "from". There is no bare theme_detail_pv to fall
// back on; the nearest general name is main_theme_detail_pv, which is a separate count.
inline constexpr std::string_view theme_detail_pv_from_favourite = "theme_detail_pv_from_favourite";
inline constexpr std::string_view theme_detail_pv_from_find_more = "theme_detail_pv_from_find_more";
inline constexpr std::string_view theme_detail_pv_from_theme_tag = "theme_detail_pv_from_theme_tag";
inline constexpr std::string_view theme_detail_hot_pv = "theme_detail_hot_pv";
inline constexpr std::string_view theme_detail_wall_pv = "theme_detail_wall_pv";
inline constexpr std::string_view theme_detail_member_pv = "theme_detail_member_pv";
// The tab names cover all, hot, wall and member, whereas the _pv names above cover only hot, wall
// and member. A name made by swapping the ending, such as one for "all" with _pv, would not be in
// the list.
inline constexpr std::string_view theme_detail_tab_all = "theme_detail_tab_all";
inline constexpr std::string_view theme_detail_tab_hot = "theme_detail_tab_hot";
inline constexpr std::string_view theme_detail_tab_wall = "theme_detail_tab_wall";
inline constexpr std::string_view theme_detail_tab_member = "theme_detail_tab_member";
inline constexpr std::string_view theme_detail_all_click = "theme_detail_all_click";
// The follow names come as from and not_from pairs, once for find and once for theme. Each of the
// four is counted alone, so a total of one pair has to add both of its names.
inline constexpr std::string_view theme_follow_from_find = "theme_follow_from_find";
inline constexpr std::string_view theme_follow_not_from_find = "theme_follow_not_from_find";
inline constexpr std::string_view theme_follow_from_theme = "theme_follow_from_theme";
inline constexpr std::string_view theme_follow_not_from_theme = "theme_follow_not_from_theme";
inline constexpr std::string_view bbs_new_topic_button_theme = "bbs_new_topic_button_theme";
// With this group, new, bbs and wall each have a click, a send and a star name.
inline constexpr std::string_view emotion_click_wall = "emotion_click_wall";
inline constexpr std::string_view emotion_send_wall = "emotion_send_wall";
// A constant added after this one also needs an entry in the array and a larger array size. With
// too many entries for the size the build fails, but with too few it still compiles and the
// remaining places become empty views, which a lookup of an empty name would match.
inline constexpr std::string_view emotion_star_wall = "emotion_star_wall";

// All 104, for checks that a name is one the collector knows.
inline constexpr std::array<std::string_view, 104> all = {
    request_time, request_server_error, request_error, bbs_new_comment, bbs_modify_name_succ,
    bbs_modify_avatar_succ, startup_splash, my_combination_count, my_recent_count, my_star_count, app_crash,
    main_tab_click_format, bbs_modify_avatar, bbs_modify_name, emotion_click_generate, emotion_click_recent,
    emotion_click_star, emotion_send_generate, emotion_send_recent, emotion_send_star, emotion_send_bigPic,
    emotion_star_bigPic, emotion_page_send_to_wx, emotion_page_send_to_moment, emotion_page_send_to_qq,
    emotion_page_send_to_qzone, emotion_page_save_to_local, template_save, template_share_to_wx,
    template_share_to_moments, template_share_to_qq, template_share_to_qzone, template_click_icon,
    template_search_result_click, combination_home_template, combination_home_search,
    combination_latest_template, combination_latest_btn_back, combination_classify_btn_back,
    combination_classify_tag_format, combination_tab_classify, combination_tab_hot, combination_tab_latest,
    combination_search_btn_back_init, combination_search_btn_back_no_result, combination_search_btn_go_init,
    combination_search_btn_go_no_result, combination_search_history_clean_init,
    combination_search_history_tag_init, combination_search_hot_page_init,
    combination_search_hot_page_no_result, combination_search_hot_tag_init,
    combination_search_hot_tag_no_result, new_pic_click, new_pic_send, new_pic_star, emotion_click_new,
    emotion_send_new, emotion_star_new, main_square_detail_pv, main_square_all_click, main_square_hot_click,
    main_theme_detail_pv, main_tab_square, main_tab_theme, topic_new_button, bbs_new_topic_button_home,
    bbs_new_topic, bbs_new_topic_emotion, theme_new_topic_emotion, bbs_publish_location, bbs_publish_square,
    bbs_publish_theme, bbs_detail_pv, bbs_theme_tag, bbs_title_detai, bbs_new_comment_emotion,
    theme_new_comment_emotion, theme_detail_hot_click, emotion_click_bbs, emotion_send_bbs, emotion_star_bbs,
    main_theme_favourite, main_theme_find_more, find_more_my_own, theme_detail_pv_from_favourite,
    theme_detail_pv_from_find_more, theme_detail_pv_from_theme_tag, theme_detail_hot_pv, theme_detail_wall_pv,
    theme_detail_member_pv, theme_detail_tab_all, theme_detail_tab_hot, theme_detail_tab_wall,
    theme_detail_tab_member, theme_detail_all_click, theme_follow_from_find, theme_follow_not_from_find,
    theme_follow_from_theme, theme_follow_not_from_theme, bbs_new_topic_button_theme, emotion_click_wall,
    emotion_send_wall, emotion_star_wall,
};
} // namespace LogAction

} // namespace mirel
