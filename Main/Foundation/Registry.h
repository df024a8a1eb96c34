#pragma once

// Every notification name and settings key that screens share, in one place. Posters, observers,
// writers and readers all use these constants; the texts themselves are part of the app's
// contract with its stored settings and must not change.
namespace mirel {

namespace Notifications {
// A ticket is now available: load the first page. Posted after a successful sign-in.
inline constexpr const char* GetTemplate = "GetTemplateNotification";
// The session's user record changed: redraw name and avatar.
inline constexpr const char* updateUserInfo = "updateUserInfoNotifition";
// The app has no valid ticket: the shell offers to sign in again.
inline constexpr const char* loginFirst = "loginFirstNotifition";
// Sign in again at once (observed by the shell; nothing posts it today).
inline constexpr const char* reLoginDueling = "reLoginDuelingNotifition";
// The app came back to the foreground: look at the network kind again.
inline constexpr const char* checkNetworkStatus = "checkNetworkStatus";
// A theme was followed or unfollowed; the object is the cell whose state changed.
inline constexpr const char* UpdateThemeListTableView = "UpdateThemeListTableViewNotification";
// The newest topic id (a 64-bit integer object) for the red dots.
inline constexpr const char* newMessageHint = "newMessageHint";
// The user has seen the newest pictures: hide the dot on the "制图" tab.
inline constexpr const char* hiddenNewMessageCircle = "hiddenNewMessageCircle";
// The recently used or favourite list changed.
inline constexpr const char* shandBoxDataUpdate = "shandBoxDataUpdateNotifition";
// The made list changed.
inline constexpr const char* updateEmojiKeyBoardMadeData = "updateEmojiKeyBoardMadeData";
// Empty every paged list (observed by the paged tables; nothing posts it today).
inline constexpr const char* loutOutClearDataSource = "loutOutClearDataSource";
} // namespace Notifications

namespace SettingsKeys {
// Credentials: kept in the keychain file, never in the plain defaults (see AppSettings).
inline constexpr const char* ticketStr = "ticketStr";     // string: the session ticket
inline constexpr const char* qq_data = "qq_data";         // {"qq_accessToken", "qq_uid", "qq_expires"}
inline constexpr const char* weixin_data = "weixin_data"; // {"weixin_accessToken", "weixin_openid", "weixin_expires", "weixin_refreshToken"}

// Plain settings.
inline constexpr const char* deviceTokenStr = "deviceTokenStr"; // string: copy of the device identifier
inline constexpr const char* isCheck = "isCheck";               // bool: mobile-data question settled for this run
inline constexpr const char* isFirstLaunch = "isFirstLaunch";   // bool: the first-launch guide was passed
inline constexpr const char* last_tid = "last_tid";             // int64: newest topic the user has seen
inline constexpr const char* last_rid = "last_rid";             // int64: newest recommended post seen
inline constexpr const char* last_fid = "last_fid";             // int64: newest essence post seen
inline constexpr const char* isCheckIn = "isCheckIn";           // bool: an application to run a theme is pending
inline constexpr const char* firstSendBBS = "firstSendBBS";     // bool: the nickname prompt was offered
inline constexpr const char* login_token = "login_token";       // string: sent as "ticket-token" by signed requests
} // namespace SettingsKeys

} // namespace mirel
