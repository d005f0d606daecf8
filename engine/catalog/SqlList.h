#pragma once
// A singly linked list of heap nodes that owns them; each node type carries its own m_pNext.
#include <cstdint>
#include <string>

template <class T>
class CSqlList {
public:
    CSqlList() = default;
    virtual ~CSqlList() { Clear(); }
    CSqlList(const CSqlList&) = delete;
    CSqlList& operator=(const CSqlList&) = delete;

    // Nodes are counted by walking: the list keeps no count.
    int GetItemCount() const {
        int n = 0;
        for (const T* p = m_pHead; p; p = p->m_pNext) ++n;
        return n;
    }

    T* SearchNode(int32_t id) const { return m_pHead ? static_cast<T*>(m_pHead->Search(id)) : nullptr; }

    // Exact, case-sensitive match on the node's name; first match in list order.
    T* SearchNode(const std::u16string& name) const {
        for (T* p = m_pHead; p; p = p->m_pNext)
            if (p->GetName() == name) return p;
        return nullptr;
    }

    void Clear() {
        T* p = m_pHead;
        while (p) {
            T* next = p->m_pNext;
            delete p;
            p = next;
        }
        m_pHead = m_pTail = nullptr;
    }

    T* m_pHead = nullptr;
    T* m_pTail = nullptr;
};

// Appends a node the list then owns.
template <class T, class N>
void AddTail(CSqlList<T>* list, N* node) {
    if (!list || !node) return;
    node->m_pNext = nullptr;
    if (!list->m_pHead) {
        list->m_pHead = list->m_pTail = node;
    } else {
        list->m_pTail->m_pNext = node;
        list->m_pTail = node;
    }
}

// Takes the node out of the list without deleting it; the caller owns it then.
template <class T, class N>
bool Unlink(CSqlList<T>* list, N* node) {
    if (!list || !node) return false;
    T* before = nullptr;
    for (T* p = list->m_pHead; p; before = p, p = p->m_pNext) {
        if (p != node) continue;
        (before ? before->m_pNext : list->m_pHead) = p->m_pNext;
        if (list->m_pTail == p) list->m_pTail = before;
        p->m_pNext = nullptr;
        return true;
    }
    return false;
}
