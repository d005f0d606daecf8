#pragma once
// Process-wide state of a save, shared between the save thread and the views that poll it.
// The flags are atomic words; the status text is guarded by its own lock.
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

class CSavingStatus {
public:
    std::u16string Get() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_strText;
    }
    void Set(std::u16string_view text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strText = text;
    }
    void Append(std::u16string_view text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strText += text;
    }

private:
    mutable std::mutex m_mutex;
    std::u16string m_strText;
};

extern std::atomic<bool> g_bSaving;
extern std::atomic<bool> g_bSavingStopped;
extern CSavingStatus g_strSavingStatus;

inline bool IsSavingStopped() { return g_bSavingStopped.load(std::memory_order_relaxed); }
