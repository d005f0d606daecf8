#pragma once
// The pages of a table in decode order, each by file and page. Membership is answered from a
// count map kept beside the array, so appending the hundreds of thousands of pages of a large
// table stays linear.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "pages/PageId.h"
#include "platform/FerroxExport.h"

class FERROXU_API CPageList {
public:
    using STPageId = ferrox::STPageId;

    size_t GetSize() const { return m_pages.size(); }
    bool IsEmpty() const { return m_pages.empty(); }
    STPageId GetAt(size_t i) const { return m_pages[i]; }
    const std::vector<STPageId>& GetPages() const { return m_pages; }
    bool Contains(STPageId page) const { return m_counts.find(page.GetKey()) != m_counts.end(); }

    void Add(STPageId page) {
        m_pages.push_back(page);
        ++m_counts[page.GetKey()];
    }
    // Appends the page unless it is listed already; true when it was added.
    bool AddUnique(STPageId page) {
        if (Contains(page)) return false;
        Add(page);
        return true;
    }
    // Grows with null entries or drops trailing ones.
    void SetSize(size_t n) {
        while (m_pages.size() > n) {
            Forget(m_pages.back());
            m_pages.pop_back();
        }
        while (m_pages.size() < n) Add(STPageId{});
    }
    void SetAt(size_t i, STPageId page) {
        Forget(m_pages[i]);
        m_pages[i] = page;
        ++m_counts[page.GetKey()];
    }
    void RemoveAll() {
        m_pages.clear();
        m_counts.clear();
    }

private:
    void Forget(STPageId page) {
        auto it = m_counts.find(page.GetKey());
        if (it != m_counts.end() && --it->second == 0) m_counts.erase(it);
    }
    std::vector<STPageId> m_pages;
    std::unordered_map<uint64_t, uint32_t> m_counts;
};
