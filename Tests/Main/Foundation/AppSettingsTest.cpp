#include "Kit/Core/Files.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/UserDefaults.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace mirel;

namespace {

TEST(AppSettingsTest, CredentialsGoToTheKeychainEverythingElseToTheDefaults)
{
    kit::test::TemporaryHome home;
    ASSERT_TRUE(AppSettings::setString(SettingsKeys::ticketStr, "TICKET-1"));
    kit::Json qq = {{"qq_accessToken", "QQTOKEN"}, {"qq_uid", "U1"}, {"qq_expires", 1700000000}};
    ASSERT_TRUE(AppSettings::setObject(SettingsKeys::qq_data, qq));
    ASSERT_TRUE(AppSettings::setBool(SettingsKeys::isCheck, false));
    ASSERT_TRUE(AppSettings::setInteger(SettingsKeys::last_tid, 9007199254740993));

    EXPECT_EQ(AppSettings::string(SettingsKeys::ticketStr), "TICKET-1");
    EXPECT_EQ(kit::Keychain::get(SettingsKeys::ticketStr), "TICKET-1");
    EXPECT_EQ(AppSettings::object(SettingsKeys::qq_data), qq);
    EXPECT_FALSE(AppSettings::boolValue(SettingsKeys::isCheck));
    EXPECT_TRUE(kit::UserDefaults::standard().hasKey(SettingsKeys::isCheck));
    EXPECT_EQ(AppSettings::integerValue(SettingsKeys::last_tid), 9007199254740993);

    // Written at once, each to its own file; the defaults file holds no credential.
    auto defaults = kit::readFile(kit::UserDefaults::standard().filePath()).value_or("");
    EXPECT_NE(defaults.find("last_tid"), std::string::npos);
    EXPECT_EQ(defaults.find("TICKET-1"), std::string::npos);
    EXPECT_EQ(defaults.find("QQTOKEN"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(kit::Keychain::filePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(AppSettings::remove(SettingsKeys::ticketStr));
    EXPECT_EQ(AppSettings::string(SettingsKeys::ticketStr), std::nullopt);
    EXPECT_TRUE(AppSettings::object(SettingsKeys::weixin_data).is_null());
    EXPECT_FALSE(AppSettings::boolValue(SettingsKeys::isFirstLaunch));
    EXPECT_EQ(AppSettings::integerValue(SettingsKeys::last_rid), 0);
}

// The record keys read back exactly the text they were given, even text that reads as JSON.
TEST(AppSettingsTest, TextsUnderTheRecordKeysReadBackAsTheyWereGiven)
{
    kit::test::TemporaryHome home;
    for (const std::string text : {"plain", "123", "true", "{\"qq_uid\":\"U1\"}", "\"quoted\"", ""}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(AppSettings::setString(SettingsKeys::weixin_data, text));
        EXPECT_EQ(AppSettings::string(SettingsKeys::weixin_data), text);
        EXPECT_EQ(AppSettings::object(SettingsKeys::weixin_data), kit::Json(text));
    }
    // A text written as it is by an earlier version still reads back.
    ASSERT_TRUE(kit::Keychain::set(SettingsKeys::qq_data, "legacy text"));
    EXPECT_EQ(AppSettings::string(SettingsKeys::qq_data), "legacy text");
}

// Bytes that are not UTF-8 (a damaged name, say) cannot go into JSON: the setting is refused
// and keeps its old value, and every other setting still saves.
TEST(AppSettingsTest, TextThatIsNotUtf8IsRefusedAndNothingElseIsLost)
{
    kit::test::TemporaryHome home;
    const std::string bad = "nick\xff\xfename";
    ASSERT_TRUE(AppSettings::setString(SettingsKeys::ticketStr, "TICKET-1"));
    ASSERT_TRUE(AppSettings::setString("nickname", "小明"));

    EXPECT_FALSE(AppSettings::setString("nickname", bad));
    EXPECT_FALSE(AppSettings::setString(SettingsKeys::ticketStr, bad));
    EXPECT_FALSE(AppSettings::setObject(SettingsKeys::qq_data, kit::Json {{"qq_uid", bad}}));

    EXPECT_TRUE(AppSettings::setBool(SettingsKeys::isCheck, true));
    kit::UserDefaults::standard().reload();
    EXPECT_EQ(AppSettings::string("nickname"), "小明");
    EXPECT_TRUE(AppSettings::boolValue(SettingsKeys::isCheck));
    EXPECT_EQ(AppSettings::string(SettingsKeys::ticketStr), "TICKET-1");
    EXPECT_TRUE(AppSettings::object(SettingsKeys::qq_data).is_null());
}

} // namespace
