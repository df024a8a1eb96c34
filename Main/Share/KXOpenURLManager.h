#pragma once

#include <functional>
#include <map>
#include <string>

namespace mirel {

// The one place that URLs with which another app returns to this one are offered to. A part
// of the app that expects such a return (the QQ sign-in) registers a handler under its own
// name; the app delegate hands every returning URL to openURL and gives its answer back to the
// platform unchanged.
class KXOpenURLManager {
public:
    // Takes the URL; answers YES when it was the handler's to take.
    using Handler = std::function<bool(const std::string& url)>;
    // Names in their sort order, which is the order handlers are asked in.
    using Handlers = std::map<std::string, Handler>;

    static KXOpenURLManager& defaultManager();

    KXOpenURLManager() = default;

    // Keeps a copy of the handler (and what it captures) under the name, replacing one of the
    // same name; an empty handler removes the name.
    void addHandler(Handler handler, const std::string& key);

    // Offers the URL to the handlers in order until one takes it; YES when one did, NO when
    // none did or there is none.
    bool openURL(const std::string& url);

    const Handlers& handlers() const { return m_handlers; }
    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

private:
    Handlers m_handlers;
};

} // namespace mirel
