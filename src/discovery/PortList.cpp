/*
 * Stores port texts and orders and finds them through one comparison, so sorting and lookup agree
 * on which texts are equal. Deleting or sorting shifts entries, so indices held from before may
 * then name another port.
 */
#include "discovery/PortList.h"

#include <algorithm>
#include <stdexcept>

namespace dln7w {

namespace {

unsigned char Fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

int CompareTextIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(a[i]);
        const unsigned char y = Fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // One text is a prefix of the other here, and the shorter goes first. Digits compare as
    // characters, so COM10 sorts before COM2.
    return a.size() < b.size() ? -1 : 1;
}

int PortList::Add(std::string text, std::unique_ptr<PortInfo> info) {
    entries_.push_back(Entry{std::move(text), std::move(info)});
    return Count() - 1;
}

void PortList::Delete(int index) {
    // Checked first because erasing outside the vector is undefined behaviour.
    if (index < 0 || index >= Count())
        throw std::out_of_range("PortList::Delete");
    entries_.erase(entries_.begin() + index);
}

int PortList::IndexOf(std::string_view text) const {
    for (int i = 0; i < Count(); ++i) {
        if (SameTextIgnoringCase(entries_[Slot(i)].Text, text))
            return i;
    }
    return -1;
}

void PortList::Sort() {
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return CompareTextIgnoringCase(a.Text, b.Text) < 0;
    });
}

}  // namespace dln7w
