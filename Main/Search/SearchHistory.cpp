#include "Main/Search/SearchHistory.h"

#include "Kit/Core/FileLock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/PropertyList.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace mirel {

std::filesystem::path SearchHistory::filePath() { return kit::Paths::documents() / fileName; }

void SearchHistory::addTypedWord(std::vector<std::string>& words, const std::string& word)
{
    if (words.size() >= limit)
        words.pop_back();
    addChosenWord(words, word);
}

void SearchHistory::addChosenWord(std::vector<std::string>& words, const std::string& word)
{
    words.erase(std::remove(words.begin(), words.end(), word), words.end());
    words.insert(words.begin(), word);
}

void SearchHistory::load()
{
    m_words.clear();
    // A damaged file stays as it is until the next change writes the whole list over it.
    if (auto words = kit::readStringArrayPropertyList(filePath()))
        m_words = std::move(*words);
}

bool SearchHistory::addTyped(const std::string& word) { return change(addTypedWord, word); }

bool SearchHistory::addChosen(const std::string& word) { return change(addChosenWord, word); }

bool SearchHistory::clear()
{
    // The words go from memory only once their file is gone: a refused clear changes nothing.
    auto held = kit::FileLock::acquire(filePath());
    if (!held) {
        std::fprintf(stderr, "mirel: the search history could not be cleared: %s\n", held.error().c_str());
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::remove(filePath(), ec) && ec) {
        std::fprintf(stderr, "mirel: the search history could not be cleared: %s\n", ec.message().c_str());
        return false;
    }
    m_words.clear();
    return true;
}

bool SearchHistory::change(void (*rule)(std::vector<std::string>&, const std::string&), const std::string& word)
{
    auto held = kit::FileLock::acquire(filePath());
    if (!held) {
        // What is in memory may be older than the file (another window may have searched since
        // this one read it): written without the lock, it would put that older list over theirs.
        rule(m_words, word);
        std::fprintf(stderr, "mirel: the search history could not be kept: %s\n", held.error().c_str());
        return false;
    }
    // The list as it stands now: another window may have searched, or cleared it, since this one
    // read it. A damaged file keeps what is in memory, and the write below replaces it.
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(filePath(), ec)))
        m_words.clear();
    else if (auto words = kit::readStringArrayPropertyList(filePath()))
        m_words = std::move(*words);
    rule(m_words, word);
    if (auto written = kit::writeStringArrayPropertyList(filePath(), m_words); !written) {
        std::fprintf(stderr, "mirel: the search history could not be kept: %s\n", written.error().c_str());
        return false;
    }
    return true;
}

} // namespace mirel
