/*
 * Drives text entry the way a user would, by taps and keys sent to the first responder, and also
 * exercises the bare editing model through a callback that may refuse a change. The fixture shows
 * a key window and gathers posted texts and keyboard notices in the order they arrive, so a test
 * compares a whole history and not just the end state. Delegates log or count the questions they
 * are asked. A field must hold first responder status before keys are typed, and text set from
 * code stays out of the history.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Text.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Text/EditableText.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Text/TextField.h"
#include "Kit/UI/Text/TextView.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

class FieldDelegate : public TextFieldDelegate {
public:
    std::vector<std::string> log;
    std::size_t maxUnits = 100;
    bool allowBegin = true;
    bool textFieldShouldBeginEditing(TextField&) override { return allowBegin; }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("did-begin"); }
    void textFieldDidEndEditing(TextField&) override { log.push_back("did-end"); }
    bool shouldChangeCharacters(TextField& f, TextRange range, const std::string& replacement) override
    {
        log.push_back("change " + std::to_string(range.location) + "," + std::to_string(range.length) + " [" + replacement + "]");
        // Works out the length the text would have after the change, in UTF-16 units. With "小明😀"
        // in the field (1 + 1 + 2 = 4 units), typing "a" gives 4 - 0 + 1 = 5, which a limit of 4
        // refuses.
        return utf16Length(f.text()) - range.length + utf16Length(replacement) <= maxUnits;
    }
    bool textFieldShouldReturn(TextField&) override
    {
        log.push_back("return");
        return true;
    }
};

class ViewDelegate : public TextViewDelegate {
public:
    int changes = 0;
    int sends = 0;
    bool shouldChangeText(TextView&, TextRange, const std::string& replacement) override
    {
        // Only a replacement that is exactly one newline counts as the return key; longer text
        // with a newline inside it is let through.
        if (replacement == "\n") {
            ++sends; // the return key sends instead of breaking the line
            return false;
        }
        return true;
    }
    void textViewDidChange(TextView&) override { ++changes; }
};

} // namespace

class TextInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is shared by the whole process, so TearDown must put the real one back for the
        // tests that follow.
        Clock::useManual();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        NotificationCenter::defaultCenter().addObserver(this, TextField::textDidChangeNotification, [this](const Notification& n) {
            // The notification must carry exactly a TextField*, or any_cast throws. The text is
            // read at the moment of posting, so each entry keeps the state of that step.
            posted.push_back(std::any_cast<TextField*>(n.object)->text());
        });
        NotificationCenter::defaultCenter().addObserver(this, Keyboard::willShowNotification, [this](const Notification&) { keyboard.push_back("show"); });
        // Shows and hides go into one list so that their order can be compared too.
        NotificationCenter::defaultCenter().addObserver(this, Keyboard::willHideNotification, [this](const Notification&) { keyboard.push_back("hide"); });
    }
    void TearDown() override { Clock::useReal(); }
    // Declared before the window, so it is built first and destroyed last.
    test::TemporaryHome home;
    WindowPtr window;
    std::vector<std::string> posted;
    std::vector<std::string> keyboard;
};

TEST_F(TextInputTest, ATextFieldEditsThroughItsDelegateAndTellsOfUserChangesOnly)
{
    auto field = std::make_shared<TextField>(Rect {20, 100, 200, 30});
    field->setPlaceholder("请输入昵称");
    window->addSubview(field);
    auto delegate = std::make_shared<FieldDelegate>();
    delegate->maxUnits = 4;
    field->setDelegate(delegate);
    int editingChanged = 0;
    field->addTarget(this, EditingChanged, [&](Control&) { ++editingChanged; });

    field->setText("code");
    EXPECT_TRUE(posted.empty());
    // Empty again, so the first typed change is asked for at 0,0.
    field->setText("");

    driver::tap(*field);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(keyboard, (std::vector<std::string> {"show"}));
    // The string arrives as one change of two characters, so it gives one question to the delegate
    // and one post.
    driver::type("小明");
    driver::type("😀");
    EXPECT_EQ(field->text(), "小明😀");
    driver::type("a"); // five units: refused by the delegate
    EXPECT_EQ(field->text(), "小明😀");
    driver::deleteBackward(); // the emoji goes whole
    EXPECT_EQ(field->text(), "小明");
    // One entry for each accepted step: two insertions and one deletion. The refused "a" and the
    // two setText calls left none.
    EXPECT_EQ(posted, (std::vector<std::string> {"小明", "小明😀", "小明"}));
    EXPECT_EQ(editingChanged, 3);
    // Entry 0 is "did-begin", so the first change sits at 1.
    EXPECT_EQ(delegate->log[1], "change 0,0 [小明]");
    // The caret stood at 4 and the emoji fills units 2 and 3, hence location 2, length 2.
    EXPECT_EQ(delegate->log.back(), "change 2,2 []");

    // Return asks the delegate; the field resigns only when someone listens for it.
    driver::pressReturn();
    EXPECT_TRUE(field->isFirstResponder());
    // The handler may be empty: its being registered is what lets return end the editing.
    field->addTarget(this, EditingDidEndOnExit, [](Control&) {});
    driver::pressReturn();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(keyboard, (std::vector<std::string> {"show", "hide"}));
    EXPECT_EQ(delegate->log.back(), "did-end");

    delegate->allowBegin = false;
    driver::tap(*field);
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(TextInputTest, MarkedTextShowsUntilTheInputMethodCommits)
{
    auto field = std::make_shared<TextField>(Rect {20, 100, 200, 30});
    window->addSubview(field);
    field->becomeFirstResponder();
    field->setMarkedText("ni");
    EXPECT_EQ(field->text(), "ni");
    EXPECT_EQ(field->markedText(), "ni");
    field->setMarkedText("nih");
    field->insertText("你好"); // the candidate replaces the marked letters
    EXPECT_EQ(field->text(), "你好");
    EXPECT_TRUE(field->markedText().empty());
    // Composing counts as a user change, so each marked state is posted. Swapping "nih" for the
    // candidate is a single post, with no empty state in between.
    EXPECT_EQ(posted, (std::vector<std::string> {"ni", "nih", "你好"}));
    field->setMarkedText("ma");
    field->resignFirstResponder(); // leaving commits what was marked
    EXPECT_EQ(field->text(), "你好ma");
}

// The return key while the input method composes commits the composition and is not the
// field's return: the delegate hears only the next one.
TEST_F(TextInputTest, ReturnWhileComposingOnlyCommits)
{
    auto field = std::make_shared<TextField>(Rect {20, 100, 200, 30});
    window->addSubview(field);
    auto delegate = std::make_shared<FieldDelegate>();
    field->setDelegate(delegate);
    field->becomeFirstResponder();
    field->setMarkedText("xiongmao");
    // Drops what beginning to edit has logged, so an empty log below proves that the first return
    // never reached the delegate.
    delegate->log.clear();
    driver::pressReturn();
    EXPECT_EQ(field->text(), "xiongmao");
    EXPECT_TRUE(field->markedText().empty());
    EXPECT_TRUE(delegate->log.empty());
    driver::pressReturn();
    EXPECT_EQ(delegate->log, (std::vector<std::string> {"return"}));
}

TEST_F(TextInputTest, ATextViewGrowsScrollsAndLetsTheDelegateCatchReturn)
{
    auto view = std::make_shared<TextView>(Rect {0, 400, 300, 40});
    view->setFont(Font::system(15));
    window->addSubview(view);
    auto delegate = std::make_shared<ViewDelegate>();
    view->setDelegate(delegate);
    driver::tap(*view);
    EXPECT_TRUE(view->isFirstResponder());
    double oneLine = view->contentSize().height;
    // An empty view still measures one full line, plus 16, rounded up.
    EXPECT_NEAR(oneLine, std::ceil(Font::system(15).lineHeight() + 16), 1e-9);
    driver::type("这是一段很长的回复内容，会一直写到第二行甚至第三行去，用来看看文本框会不会自己滚动");
    EXPECT_GT(view->contentSize().height, oneLine * 2);
    EXPECT_EQ(view->contentOffset().y, view->contentSize().height - 40); // the end stays in view
    // Grown to fit part of the text, then all of it: it scrolls back only as far as it must, and
    // then shows the text from its first line.
    const double content = view->contentSize().height;
    // With 10 less than the content showing, the largest offset is 10, so the old one (content -
    // 40) is pulled back to it.
    view->setHeight(content - 10);
    EXPECT_EQ(view->contentOffset().y, 10);
    // Here content minus height would be -20; the offset stops at 0.
    view->setHeight(content + 20);
    EXPECT_EQ(view->contentOffset().y, 0);
    view->setHeight(40);
    view->scrollToEnd();
    // One typed string is one change, however many lines it fills; resizing and scrolling add
    // none.
    EXPECT_EQ(delegate->changes, 1);
    driver::pressReturn();
    EXPECT_EQ(delegate->sends, 1);
    EXPECT_EQ(view->text().find('\n'), std::string::npos);
    view->setDelegate({});
    driver::pressReturn();
    EXPECT_EQ(view->text().back(), '\n');
    // The 0 does not cap the height: only the width of 300 shapes the answer, and the line opened
    // by the newline is counted.
    EXPECT_EQ(view->sizeThatFits({300, 0}).height, view->contentSize().height);
    view->setText("");
    EXPECT_EQ(view->contentSize().height, oneLine);
}

TEST(EditableText, EachStepTellsWhetherTheTextChanged)
{
    EditableText edit;
    std::vector<std::string> asked;
    bool allow = true;
    // Logs before answering, so refused steps are listed as well. The flag is captured by
    // reference, so flipping it later changes the answers of this same callback.
    EditableText::Allow ask = [&](TextRange range, const std::string& replacement) {
        asked.push_back(std::to_string(range.location) + "," + std::to_string(range.length) + " [" + replacement + "]");
        return allow;
    };

    EXPECT_FALSE(edit.deleteBackward(ask)); // nothing to delete, nobody asked
    EXPECT_TRUE(edit.insert("a😀", ask));
    EXPECT_FALSE(edit.insert("", ask));
    EXPECT_TRUE(edit.setMarked("ni"));
    EXPECT_FALSE(edit.setMarked("ni"));
    EXPECT_EQ(edit.text(), "a😀ni");
    EXPECT_TRUE(edit.deleteBackward(ask)); // marked letters go first, without asking
    EXPECT_EQ(edit.marked(), "n");

    allow = false;
    // The leftover "n" is dropped before the question is put, so the location is 3 (1 for "a", 2
    // for the emoji) and not 4.
    EXPECT_TRUE(edit.insert("你", ask)); // refused, but the marked text still went
    EXPECT_EQ(edit.text(), "a😀");
    EXPECT_FALSE(edit.deleteBackward(ask));
    EXPECT_EQ(edit.text(), "a😀");
    // Just three questions: the empty insertion, the marked text and the deletion from it asked
    // nothing.
    EXPECT_EQ(asked, (std::vector<std::string> {"0,0 [a😀]", "3,0 [你]", "1,2 []"}));

    allow = true;
    EXPECT_TRUE(edit.setMarked("x"));
    EXPECT_TRUE(edit.unmark());
    EXPECT_FALSE(edit.unmark());
    EXPECT_EQ(edit.committed(), "a😀x");
    edit.setText("b\xFF");
    // The byte FF cannot occur in UTF-8, so it is replaced by U+FFFD, whose encoding is these
    // three bytes.
    EXPECT_EQ(edit.text(), "b\xEF\xBF\xBD");
}
