#pragma once
// The pages of a table in decode order. Membership is answered from a count map kept beside
// the array, so appending the hundreds of thousands of pages of a large table stays linear.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/FerroxExport.h"

class FERROXU_API CPageList {
public:
    size_t GetSize() const { return m_pages.size(); }
    bool IsEmpty() const { return m_pages.empty(); }
    uint32_t GetAt(size_t i) const { return m_pages[i]; }
    const std::vector<uint32_t>& GetPages() const { return m_pages; }
    bool Contains(uint32_t page) const { return m_counts.find(page) != m_counts.end(); }

    void Add(uint32_t page) {
        m_pages.push_back(page);
        ++m_counts[page];
    }
    // Appends the page unless it is listed already; true when it was added.
    bool AddUnique(uint32_t page) {
        if (Contains(page)) return false;
        Add(page);
        return true;
    }
    // Grows with zero entries or drops trailing ones.
    void SetSize(size_t n) {
        while (m_pages.size() > n) {
            Forget(m_pages.back());
            m_pages.pop_back();
        }
        while (m_pages.size() < n) Add(0);
    }
    void SetAt(size_t i, uint32_t page) {
        Forget(m_pages[i]);
        m_pages[i] = page;
        ++m_counts[page];
    }
    void RemoveAll() {
        m_pages.clear();
        m_counts.clear();
    }

private:
    void Forget(uint32_t page) {
        auto it = m_counts.find(page);
        if (it != m_counts.end() && --it->second == 0) m_counts.erase(it);
    }
    std::vector<uint32_t> m_pages;
    std::unordered_map<uint32_t, uint32_t> m_counts;
};
