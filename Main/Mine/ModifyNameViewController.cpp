/*
 * Edits a nickname held in one text field and sends it to the server. The caller sets currentName
 * and delegate before the view loads; viewDidLoad then builds the bar, the field and the
 * subscription that runs textChange after each edit. titleStr holds the last text within the limit
 * and is what an over-long edit falls back to, while the Save button follows the committed length.
 * saveAction starts the request and dismisses at once, so the session record, the delegate and the
 * notification are served later from the reply, which doesn't touch this screen.
 */
#include "Main/Mine/ModifyNameViewController.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationItem.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/PostbbsModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

namespace {
// Title colour of Save while it is disabled.
const kit::Color kSaveOff = kit::Color::rgb255(153, 153, 153);

// The text the input method has committed (the marked text trails it).
std::string committedPart(const kit::TextField& field)
{
    // Both sizes are in bytes of the same encoding, so cutting the tail can't split a character:
    // "abni" with "ni" marked gives "ab". The size check keeps the subtraction from wrapping below
    // zero.
    std::string text = field.text();
    const std::string& marked = field.markedText();
    if (!marked.empty() && text.size() >= marked.size())
        text.resize(text.size() - marked.size());
    return text;
}
} // namespace

// Works byte by byte, which is sound in UTF-8 because the byte of "?" never occurs inside a longer
// character. The full-width question mark is a different character and stays.
std::string ModifyNameViewController::countedText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '?')
            out.push_back(c);
    return out;
}

void ModifyNameViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("名字");
    view()->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    // The name the user starts from is the first accepted text, so an over-long first edit
    // goes back to it rather than to an empty field.
    std::string start = countedText(currentName);
    // Lengths are in UTF-16 units, so a common Chinese character counts 1 and most emoji count 2.
    // A longer starting name leaves titleStr as it was.
    if (kit::utf16Length(start) <= static_cast<std::size_t>(maximumLength))
        titleStr = start;
    initNavView();
    initView();
    // Subscribed last because textChange uses both the field and the Save button. The handler
    // holds a bare this, so the subscription is kept as a member and must not outlive the screen.
    m_subscriptions.push_back(kit::NotificationCenter::defaultCenter().subscribe(kit::TextField::textDidChangeNotification,
        [this](const kit::Notification& n) {
            // Only this screen's own field.
            auto* field = std::any_cast<kit::TextField*>(&n.object);
            // The notification is shared by all text fields, hence the check of the sender's
            // address; the any_cast gives null when the object is of another type.
            if (field && *field == m_field.get() && (*field)->tag() == fieldTag)
                textChange();
        }));
}

// Runs before initView, so the first Save state is worked out from currentName and not from the
// field, which doesn't exist yet.
void ModifyNameViewController::initNavView()
{
    m_saveButton = std::make_shared<kit::Button>(kit::Rect {0, 20, 40, 40});
    m_saveButton->titleLabel()->setFont(kit::Font::system(16));
    m_saveButton->setTitle("保存");
    m_saveButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { saveAction(); });
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(m_saveButton));

    m_cancelButton = std::make_shared<kit::Button>(kit::Rect {0, 20, 40, 40});
    m_cancelButton->titleLabel()->setFont(kit::Font::system(16));
    m_cancelButton->setTitle("取消");
    m_cancelButton->setTitleColor(kit::Color::white());
    m_cancelButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { cancelAction(); });
    navigationItem()->setLeftBarButtonItem(kit::BarButtonItem::withCustomView(m_cancelButton));

    // A name too short to send cannot be saved, from the start.
    if (kit::utf16Length(currentName) < static_cast<std::size_t>(minimumLength))
        changeNavOriginButtonStatus();
    else
        changeNavFinishButtonStatus();
}

void ModifyNameViewController::initView()
{
    const double W = screenWidth();
    auto strip = std::make_shared<kit::View>(kit::Rect {0, 15, W, 40});
    strip->setBackgroundColor(kit::Color::white());
    view()->addSubview(strip);
    m_field = std::make_shared<kit::TextField>(kit::Rect {10, 0, W - 20, 40});
    // The field shows the name as given, question marks included, although titleStr starts without
    // them.
    m_field->setText(currentName);
    m_field->setBackgroundColor(kit::Color::clear());
    m_field->setPlaceholder("昵称长度为2-10个汉字");
    m_field->setFont(kit::Font::system(17));
    m_field->setTag(fieldTag);
    m_field->setDelegate(std::weak_ptr<kit::TextFieldDelegate>(kit::weakFrom(this)));
    strip->addSubview(m_field);
}

void ModifyNameViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    m_field->becomeFirstResponder();
}

// Refuses only a range that reaches past the end of the text, for example location 4 and length 2
// in a text of 5 units. The length limit isn't applied here but in textChange, once the edit is in
// the field.
bool ModifyNameViewController::shouldChangeCharacters(kit::TextField& field, kit::TextRange range, const std::string&)
{
    return range.location + range.length <= kit::utf16Length(field.text());
}

void ModifyNameViewController::textChange()
{
    // While an input method composes, its letters are neither counted nor cut: the rule applies
    // to what it commits.
    if (m_field->markedText().empty()) {
        // "abcde?12345" counts 10 and is accepted: the field keeps its question mark and titleStr
        // becomes "abcde12345". One more letter counts 11, and the field is then set back to
        // titleStr, so the question mark goes too.
        std::string counted = countedText(m_field->text());
        if (kit::utf16Length(counted) <= static_cast<std::size_t>(maximumLength))
            titleStr = counted;
        else
            m_field->setText(titleStr);
    }
    // Runs during composition as well, on the committed part alone: one committed character
    // followed by marked "ni" has length 1, below the minimum of 2, and Save stays off.
    if (kit::utf16Length(committedPart(*m_field)) < static_cast<std::size_t>(minimumLength))
        changeNavOriginButtonStatus();
    else
        changeNavFinishButtonStatus();
}

// False until initNavView has made the button.
bool ModifyNameViewController::isSaveEnabled() const { return m_saveButton && m_saveButton->isEnabled(); }

void ModifyNameViewController::changeNavFinishButtonStatus()
{
    m_saveButton->setEnabled(true);
    m_saveButton->setTitleColor(kit::Color::white());
}

void ModifyNameViewController::changeNavOriginButtonStatus()
{
    // The grey is set for the default and the disabled state, so the title shows it whichever of
    // the two the button draws from.
    m_saveButton->setEnabled(false);
    m_saveButton->setTitleColor(kSaveOff);
    m_saveButton->setTitleColor(kSaveOff, kit::ControlStateDisabled);
}

void ModifyNameViewController::cancelAction()
{
    m_field->resignFirstResponder();
    dismissViewControllerAnimated(true);
}

void ModifyNameViewController::saveAction()
{
    m_field->resignFirstResponder();
    // Read from the field and not from titleStr, so question marks are sent as typed and a
    // composition still marked at this point is left out.
    const std::string name = committedPart(*m_field);
    if (kit::utf16Length(name) < static_cast<std::size_t>(minimumLength)) {
        // Nothing to send; the editor stays so the user can finish the name.
        changeNavOriginButtonStatus();
        return;
    }
    // A weak reference, so a pending request doesn't keep the delegate alive; one that has gone by
    // the time of the reply is skipped.
    std::weak_ptr<ModeifyNameViewControllerDelegate> listener = delegate;
    // The reply may come after the editor has gone: it needs only the name and the listener.
    PostbbsModel::postUserName(name, [name, listener](bool success, const ReplyResult& result) {
        // A failure changes no record and calls no delegate. The editor has already been told to
        // close, so the message is shown on its own, with the network text as the fallback.
        if (!success) {
            UIUtilTool::showHUD(ReplyReader::failureMessage(result, "上传用户名失败：没有网络！"), 1);
            return;
        }
        // The server may tidy the name (blanks at the ends); its own form is the one to show.
        std::string taken = name;
        // A reply without JSON, or with a missing or empty "name", leaves the name that was sent.
        if (const auto* reply = std::get_if<kit::Json>(&result)) {
            if (auto stored = kit::jsonToText(kit::jsonValue(*reply, "name")); stored && !stored->empty())
                taken = *stored;
        }
        // Written only while the setting has no value, so an existing one is not overwritten.
        if (AppSettings::object(SettingsKeys::firstSendBBS).is_null())
            AppSettings::setBool(SettingsKeys::firstSendBBS, true);
        auto& login = LoginModel::shareLoginModel();
        // The record is copied, changed and then swapped in, so whoever still holds the old
        // pointer keeps an unchanged record. With no record yet, a fresh one carries just the
        // name.
        auto record = login.userInfoModel ? std::make_shared<UserInfoModel>(*login.userInfoModel) : std::make_shared<UserInfoModel>();
        record->name = taken;
        login.userInfoModel = record;
        // The record is replaced before the delegate and the observers are told, so both can
        // already read the new name from LoginModel.
        if (auto l = listener.lock())
            l->modifiyUserInfoWithNickName(taken);
        kit::NotificationCenter::defaultCenter().post(Notifications::updateUserInfo);
    });
    dismissViewControllerAnimated(true);
}

} // namespace mirel
