#include "pages/PageSource.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "pages/DataFileSource.h"

namespace ferrox {

namespace {

std::mutex g_bindingsMutex;
// Live bindings, the latest last.
std::vector<const CPageSourceBinding*> g_bindings;

}  // namespace

std::shared_ptr<const CPageSource> OpenPageSource(const std::u16string& name, std::string* why) {
    {
        std::lock_guard<std::mutex> lock(g_bindingsMutex);
        for (auto it = g_bindings.rbegin(); it != g_bindings.rend(); ++it)
            if ((*it)->GetName() == name) return (*it)->GetSource();
    }
    return CDataFileSource::OpenLone(name, why);
}

bool IsPageSourceBound(const std::u16string& name) {
    std::lock_guard<std::mutex> lock(g_bindingsMutex);
    return std::any_of(g_bindings.begin(), g_bindings.end(),
                       [&](const CPageSourceBinding* b) { return b->GetName() == name; });
}

CPageSourceBinding::CPageSourceBinding(std::u16string name, std::shared_ptr<const CPageSource> source)
    : m_strName(std::move(name)), m_pSource(std::move(source)) {
    std::lock_guard<std::mutex> lock(g_bindingsMutex);
    g_bindings.push_back(this);
}

CPageSourceBinding::~CPageSourceBinding() {
    std::lock_guard<std::mutex> lock(g_bindingsMutex);
    g_bindings.erase(std::remove(g_bindings.begin(), g_bindings.end(), this), g_bindings.end());
}

}  // namespace ferrox
