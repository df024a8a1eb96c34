#include "Kit/UI/Controls/AlertView.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

constexpr double kWidth = 270;
constexpr double kButtonHeight = 44;
const Color kButtonColor = Color::rgb255(0, 122, 255);

std::vector<std::weak_ptr<AlertView>> g_visible;

// The dimmed screen behind an alert.
class AlertWindow : public Window {
public:
    using Window::Window;
    const char* className() const override { return "AlertWindow"; }
};

class Separator : public View {
public:
    using View::View;
    const char* className() const override { return "Separator"; }
};

} // namespace

AlertView::AlertView(std::string title, std::string message)
    : View(Rect {0, 0, kWidth, 100})
    , m_title(std::move(title))
    , m_message(std::move(message))
{
    setBackgroundColor(Color::gray(0.97));
    setCornerRadius(13);
    setClipsToBounds(true);
}

std::shared_ptr<AlertView> AlertView::make(std::string title, std::string message, std::string cancelTitle,
    std::vector<std::string> otherTitles, std::weak_ptr<AlertViewDelegate> delegate)
{
    auto alert = std::make_shared<AlertView>(std::move(title), std::move(message));
    if (!cancelTitle.empty())
        alert->addAction({std::move(cancelTitle), ActionStyle::Cancel, {}});
    for (auto& t : otherTitles)
        alert->addAction({t, ActionStyle::Default, {}});
    alert->setDelegate(std::move(delegate));
    return alert;
}

void AlertView::addAction(Action action) { m_actions.push_back(std::move(action)); }

std::vector<std::string> AlertView::buttonTitles() const
{
    std::vector<std::string> out;
    for (auto& a : m_actions)
        out.push_back(a.title);
    return out;
}

void AlertView::build()
{
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews()))
        sub->removeFromSuperview();
    m_buttons.clear();
    auto addCentredLabel = [this](const std::string& text, const Font& font) {
        auto label = std::make_shared<Label>();
        label->setFont(font);
        label->setTextAlignment(TextAlignment::Center);
        label->setNumberOfLines(0);
        label->setText(text);
        addSubview(label);
        return label;
    };
    m_titleLabel = addCentredLabel(m_title, Font::boldSystem(17));
    m_messageLabel = addCentredLabel(m_message, Font::system(13));
    m_separators.clear();
    // One rule above every button, and one between two buttons that share a row.
    std::size_t rules = m_actions.size() + (m_actions.size() == 2 ? 1 : 0);
    for (std::size_t i = 0; i < rules; ++i) {
        auto s = std::make_shared<Separator>();
        s->setBackgroundColor(Color::gray(0.8));
        s->setUserInteractionEnabled(false);
        m_separators.push_back(s);
        addSubview(s);
    }
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        auto button = std::make_shared<Button>();
        const Action& a = m_actions[i];
        button->setTitle(a.title);
        button->setTitleColor(a.style == ActionStyle::Destructive ? Color::rgb255(255, 59, 48) : kButtonColor);
        button->titleLabel()->setFont(a.style == ActionStyle::Cancel ? Font::boldSystem(17) : Font::system(17));
        button->setTag(static_cast<std::int64_t>(i));
        std::weak_ptr<AlertView> weak = weakFrom(this);
        button->addTarget(this, TouchUpInside, [weak, i](Control&) {
            if (auto self = weak.lock())
                self->pressButton(static_cast<int>(i));
        });
        m_buttons.push_back(button);
        addSubview(button);
    }
}

Size AlertView::sizeThatFits(Size) const
{
    double textWidth = kWidth - 32;
    double h = 20;
    if (!m_title.empty())
        h += std::ceil(m_titleLabel ? m_titleLabel->sizeThatFits({textWidth, 0}).height : 22) + 4;
    if (!m_message.empty())
        h += std::ceil(m_messageLabel ? m_messageLabel->sizeThatFits({textWidth, 0}).height : 16);
    h += 20;
    std::size_t rows = m_actions.size() == 2 ? 1 : m_actions.size();
    return {kWidth, h + rows * kButtonHeight};
}

void AlertView::layoutSubviews()
{
    if (!m_titleLabel)
        return;
    double textWidth = kWidth - 32;
    double y = 20;
    if (!m_title.empty()) {
        double h = std::ceil(m_titleLabel->sizeThatFits({textWidth, 0}).height);
        m_titleLabel->setFrame({16, y, textWidth, h});
        y += h + 4;
    }
    if (!m_message.empty()) {
        double h = std::ceil(m_messageLabel->sizeThatFits({textWidth, 0}).height);
        m_messageLabel->setFrame({16, y, textWidth, h});
        y += h;
    }
    y += 20;
    std::size_t next = 0;
    auto line = [&](Rect r) {
        if (next < m_separators.size())
            m_separators[next++]->setFrame(r);
    };
    if (m_buttons.size() == 2) {
        // Two buttons share a row; the cancel button stands on the left.
        line({0, y, kWidth, 0.5});
        m_buttons[0]->setFrame({0, y, kWidth / 2, kButtonHeight});
        m_buttons[1]->setFrame({kWidth / 2, y, kWidth / 2, kButtonHeight});
        line({kWidth / 2, y, 0.5, kButtonHeight});
    } else {
        for (auto& b : m_buttons) {
            line({0, y, kWidth, 0.5});
            b->setFrame({0, y, kWidth, kButtonHeight});
            y += kButtonHeight;
        }
    }
}

void AlertView::show()
{
    if (isVisible())
        return;
    build();
    Rect screen = Screen::main().bounds();
    m_window = std::make_shared<AlertWindow>(screen);
    m_window->setWindowLevel(Window::levelAlert);
    m_window->setBackgroundColor(Color::black().withAlpha(0.4));
    Size size = sizeThatFits({});
    setFrame({(screen.width() - size.width) / 2, (screen.height() - size.height) / 2, size.width, size.height});
    m_window->addSubview(shared_from_this());
    m_window->makeKeyAndVisible();
    std::erase_if(g_visible, [](auto& w) { return w.expired(); });
    g_visible.push_back(sharedFrom(this));
}

void AlertView::dismiss()
{
    auto keep = shared_from_this();
    std::erase_if(g_visible, [&](auto& w) {
        auto a = w.lock();
        return !a || a.get() == this;
    });
    removeFromSuperview();
    if (m_window) {
        m_window->setHidden(true);
        m_window.reset();
    }
}

bool AlertView::isVisible() const { return m_window && !m_window->isHidden(); }

void AlertView::pressButton(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_actions.size())
        return;
    auto keep = shared_from_this();
    dismiss();
    if (m_actions[static_cast<std::size_t>(index)].handler)
        m_actions[static_cast<std::size_t>(index)].handler();
    if (auto d = m_delegate.lock())
        d->clickedButtonAtIndex(*this, index);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts()
{
    std::vector<std::shared_ptr<AlertView>> out;
    for (auto& w : g_visible)
        if (auto a = w.lock(); a && a->isVisible())
            out.push_back(a);
    return out;
}

} // namespace kit
