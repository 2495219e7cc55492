#pragma once

#include "app/agent/memory/memory_records.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvana {

// The backend's memories of this account. Every call answers none or false
// after logging a raised failure under its label; none throws.
namespace MemoryApi {

QCoro::Task<std::optional<std::vector<CloudMemory>>> listAll(int limit = 200);
QCoro::Task<std::optional<std::vector<CloudMemory>>> listDecisions(int limit = 100);
QCoro::Task<std::optional<std::vector<CloudMemory>>> listPreferences(int limit = 100);
QCoro::Task<bool> remove(QString id);
QCoro::Task<std::optional<MemoryExport>> exportAll();

} // namespace MemoryApi

} // namespace corvana
