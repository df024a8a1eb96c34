#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace mirel {

// The words last searched, newest first, kept as a property list of strings in the documents
// folder. Every change writes the whole list; a list that cannot be written stays as changed in
// memory, and a missing or unreadable file reads as an empty history. Two windows on one home
// each keep their words: a change is made to the list as it stands on disk (what another window
// searched meanwhile included), holding the file's lock from reading it to writing it back. When
// the lock cannot be had nothing is written (what is in memory may be older than the file): the
// change stays in memory, and that is said.
class SearchHistory {
public:
    static constexpr const char* fileName = "historyStr.plist";
    // A typed word drops the oldest entry first when the history holds this many.
    static constexpr std::size_t limit = 9;

    static std::filesystem::path filePath();

    // The rules. A typed word drops the oldest entry first when there are `limit` or more, then
    // moves to the front; a chosen (history or hot) word only moves to the front.
    static void addTypedWord(std::vector<std::string>& words, const std::string& word);
    static void addChosenWord(std::vector<std::string>& words, const std::string& word);

    // Reads the kept list, in place of what is in memory.
    void load();
    // Each change is made in memory; true when it was kept on disk too (a failure is said on
    // standard error).
    bool addTyped(const std::string& word);
    bool addChosen(const std::string& word);
    // Empties the history and removes its file; when the file cannot be removed (or its lock
    // had), false, said on standard error, and the words stay as they were.
    bool clear();

    const std::vector<std::string>& words() const { return m_words; }
    bool empty() const { return m_words.empty(); }

private:
    bool change(void (*rule)(std::vector<std::string>&, const std::string&), const std::string& word);

    std::vector<std::string> m_words;
};

} // namespace mirel
