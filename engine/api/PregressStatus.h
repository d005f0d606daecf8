#pragma once
// The nine progress counters a GUI polls while a recovery runs, and the data pages read of
// those the tables' allocation maps name (known once every map is read, before the first row).
#include <cstdint>

#include "platform/FerroxExport.h"

class FERROXU_API CPregressStatus {
public:
    CPregressStatus() = default;
    virtual ~CPregressStatus() = default;

    static int32_t GetState();
    static int32_t GetTableCount();
    static int32_t GetRecordsCount();
    static int32_t GetViewsCount();
    static int32_t GetSPCount();
    static int32_t GetRulesCount();
    static int32_t GetTriggersCount();
    static int32_t GetDefaultsCount();
    static int32_t GetUserFunctionCount();

    static void SetState(int32_t value);
    static void SetTableCount(int32_t value);
    static void SetRecordsCount(int32_t value);
    static void SetViewsCount(int32_t value);
    static void SetSPCount(int32_t value);
    static void SetRulesCount(int32_t value);
    static void SetTriggersCount(int32_t value);
    static void SetDefaultsCount(int32_t value);
    static void SetUserFunctionCount(int32_t value);

    static int64_t GetPagesToRead();
    static int64_t GetPagesRead();
    static void SetPagesToRead(int64_t value);
    static void SetPagesRead(int64_t value);
    static void AddPagesRead(int64_t count);
};
