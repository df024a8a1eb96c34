#include "Kit/Core/Files.h"
#include "Kit/Core/PropertyList.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;

// Texts go in and come back exactly, markup and all; the file is a real XML property list whose
// root is an array of texts.
TEST(PropertyListTest, TextsRoundTripAsData)
{
    test::TemporaryHome home;
    const auto path = home.path() / "words.plist";
    const std::vector<std::string> words {"熊猫头", "</string><string>injected", "a & b <c>", "  ", "", "]]>", "\t tab"};
    ASSERT_TRUE(writeStringArrayPropertyList(path, words));
    EXPECT_EQ(readStringArrayPropertyList(path), words);
    auto xml = readFile(path);
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->find("<array>"), std::string::npos);
    EXPECT_EQ(xml->find("<string></string><string>injected"), std::string::npos) << "the word is escaped";

    ASSERT_TRUE(writeStringArrayPropertyList(path, {}));
    EXPECT_EQ(readStringArrayPropertyList(path), std::vector<std::string> {});
    EXPECT_FALSE(writeStringArrayPropertyList(path, {std::string("a\0b", 3)})) << "a NUL could not come back";
}

// What is not an array of texts is refused with a reason, never half read.
TEST(PropertyListTest, RefusesWhatIsNotAnArrayOfTexts)
{
    test::TemporaryHome home;
    const auto path = home.path() / "bad.plist";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    const std::vector<std::string> cases {
        "",
        "not a plist at all",
        head + "<array><string>cut off",
        head + "<dict><key>a</key><string>b</string></dict></plist>",
        head + "<array><string>a</string><integer>3</integer></array></plist>",
        head + "<string>alone</string></plist>",
        std::string("bplist00\xff\xff\xff", 11),
    };
    for (const auto& bytes : cases) {
        ASSERT_TRUE(writeFileAtomically(path, bytes));
        auto read = readStringArrayPropertyList(path);
        EXPECT_FALSE(read) << bytes;
    }
    EXPECT_FALSE(readStringArrayPropertyList(home.path() / "missing.plist"));
    ASSERT_TRUE(writeFileAtomically(path, std::string(propertyListSizeLimit + 1, ' ')));
    EXPECT_FALSE(readStringArrayPropertyList(path));
}
