/*
 * Turns the argument vector into one LaunchArguments value, or into a message for the user at the
 * first thing wrong. Each round of the loop takes one option, splits off an inline value if there
 * is one, and lets a small helper either fetch the value or set a flag. Device names, URLs and
 * waits are checked here, so a bad one is refused before the result is handed out. Relative paths
 * are kept as typed.
 */
#include "Kit/UI/Hosts/LaunchArguments.h"

#include "Kit/Core/Paths.h"
#include "Kit/UI/Hosts/Application.h"
#include "Kit/UI/Views/Screen.h"

#include <charconv>
#include <cmath>

namespace kit {

// The home is looked up at the time of the call, so without --snapshots the answer follows
// whatever Paths::home() gives then.
std::filesystem::path LaunchArguments::snapshotFolder() const
{
    return snapshotDirectory ? *snapshotDirectory : Paths::home() / "Snapshots";
}

namespace {

std::string profileNames()
{
    std::string names;
    for (const auto& p : Screen::profiles())
        names += (names.empty() ? "" : ", ") + p.name;
    return names;
}

// The whole text must be a number: "2.5" gives 2.5, while "5s" stops before the end and gives
// none, as does empty text. from_chars also reads "inf" and "nan"; the finite test drops them, and
// NaN would otherwise pass a range check made of < and > comparisons.
std::optional<double> parseSeconds(const std::string& text)
{
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::expected<LaunchArguments, std::string> parseLaunchArguments(int argc, const char* const* argv)
{
    LaunchArguments args;
    // "/opt/bin/app" becomes "app" for messages; with a missing or empty argv[0] the default name
    // stays.
    if (argc > 0 && argv[0] && *argv[0])
        args.program = std::filesystem::path(argv[0]).filename().string();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        std::optional<std::string> inlineValue;
        // The first '=' splits, so "--config=a=b.json" keeps "a=b.json" as its value. Cutting arg
        // back to the bare name lets the comparisons below and the error texts serve both
        // spellings.
        if (arg.starts_with("--")) {
            if (auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        // Taking the value from the next argument moves i on, so the loop doesn't read it again as
        // an option. Call it at most once for an option. An inline value may be empty, as in
        // "--home=", and is handed back as such.
        auto value = [&]() -> std::expected<std::string, std::string> {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc || !argv[i + 1])
                return std::unexpected(arg + " needs a value");
            return std::string(argv[++i]);
        };
        // A flag refuses an inline value, so "--headless=no" is an error and can't switch headless
        // on by surprise.
        auto flag = [&](bool& target) -> std::expected<void, std::string> {
            if (inlineValue)
                return std::unexpected(arg + " takes no value");
            target = true;
            return {};
        };
        // Carries the result of the flag options to the check at the end of the round; options
        // with a value return their errors at once and leave this as success.
        std::expected<void, std::string> ok;
        if (arg == "--help" || arg == "-h") {
            ok = flag(args.help);
        } else if (arg == "--headless") {
            ok = flag(args.headless);
        } else if (arg == "--exit-after-first-frame") {
            ok = flag(args.exitAfterFirstFrame);
        } else if (arg == "--home" || arg == "--config" || arg == "--snapshots") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            // Catches "--home=" as well as an empty next argument. The name then picks which of
            // the three paths is set; a repeated option replaces the earlier value.
            if (v->empty())
                return std::unexpected(arg + " needs a path");
            (arg == "--home" ? args.home : arg == "--config" ? args.configFile : args.snapshotDirectory) = std::filesystem::path(*v);
        } else if (arg == "--device") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            if (!Screen::profileNamed(*v))
                return std::unexpected("unknown device \"" + *v + "\" (known: " + profileNames() + ")");
            args.device = *v;
        } else if (arg == "--api") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            args.apiUrl = *v;
        } else if (arg == "--open-url") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            if (!Application::isWellFormedURL(*v))
                return std::unexpected("--open-url needs a URL such as scheme://path, not \"" + *v + "\"");
            args.openUrl = *v;
        } else if (arg == "--wait") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            auto seconds = parseSeconds(*v);
            // Both ends are allowed: 0 and 600 pass, -1 and 601 do not.
            if (!seconds || *seconds < 0 || *seconds > 600)
                return std::unexpected("--wait needs a number of seconds from 0 to 600, not \"" + *v + "\"");
            args.waitSeconds = *seconds;
        } else {
            return std::unexpected("unknown option \"" + arg + "\"");
        }
        if (!ok)
            return std::unexpected(ok.error());
    }
    return args;
}

// The device names and the default come from Screen's profiles, so a new profile shows up here
// without a change to the text.
std::string launchUsage(const std::string& program)
{
    return "usage: " + program + " [options]\n"
        "  --home DIR          the app's home folder (default: $MIREL_HOME, else $XDG_DATA_HOME/mirel)\n"
        "  --device NAME       the phone to show: " + profileNames() + " (default " + Screen::defaultProfile().name + ")\n"
        "  --config FILE       a configuration file (JSON) applied over <home>/config.json\n"
        "  --api URL           the server's API base, e.g. http://127.0.0.1:8080/api/\n"
        "  --open-url URL      hand this URL to the app after launch, as another app would\n"
        "  --headless          no window: launch, write the first screens to PNG files, exit\n"
        "  --snapshots DIR     where headless runs write their PNG files (default <home>/Snapshots)\n"
        "  --wait SECONDS      how long a headless run waits for the first pages (default 5)\n"
        "  --exit-after-first-frame  exit once the first frame is drawn (start-up timing)\n"
        "  --help              this text\n"
        "Without a display (no DISPLAY or WAYLAND_DISPLAY) the app runs headless.\n";
}

} // namespace kit
