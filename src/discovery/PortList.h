#pragma once
// The window's list of ports: texts with an optional attached PortInfo that the list owns.
// After a scan, entry i corresponds to selector item i.
//
// Thread safety: owner thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/PortInfo.h"

namespace dln7w {

// Case-insensitive comparison of ASCII letters; other bytes compare by value.
int CompareTextIgnoringCase(std::string_view a, std::string_view b);
inline bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    return CompareTextIgnoringCase(a, b) == 0;
}

class PortList {
  public:
    int Count() const { return static_cast<int>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }

    const std::string& Text(int index) const { return entries_.at(Slot(index)).Text; }
    void SetText(int index, std::string text) { entries_.at(Slot(index)).Text = std::move(text); }
    // The attached port information, or nullptr.
    const PortInfo* Info(int index) const { return entries_.at(Slot(index)).Info.get(); }

    // Appends and returns the new index.
    int Add(std::string text, std::unique_ptr<PortInfo> info = nullptr);
    void Delete(int index);
    void Clear() { entries_.clear(); }
    // First entry whose whole text matches, ignoring case; -1 if none.
    int IndexOf(std::string_view text) const;
    // By text, ignoring case; equal texts keep their order.
    void Sort();

  private:
    struct Entry {
        std::string Text;
        std::unique_ptr<PortInfo> Info;
    };
    static std::size_t Slot(int index) { return static_cast<std::size_t>(index); }

    std::vector<Entry> entries_;
};

}  // namespace dln7w
