#pragma once

#include "app/core/json.h"
#include "app/crm/quotes/report_files.h"
#include "tests/data/sync/sync_fixture.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace corvana::test {

// A signed-in personal space for the write tools: 华兴机械 (c-hx) with its
// default deal d-hx at "negotiating", 远达科技 (c-yd) without a deal, sales
// actions a-s (scheduled), a-d (doing), a-draft and a-done, pending items p1
// (pending), p2 (confirmed) and p3 (archived). The undo list starts empty,
// names resolve by the read tools' lookup, reports go to a temporary folder.
class WritesFixture
{
public:
    WritesFixture();
    ~WritesFixture();

    SyncFixture &sync() { return *m_fx; }
    [[nodiscard]] QString reportDir() const { return m_reports.path(); }

    // Every row of the CRM tables, updated_at left out: what an exact undo brings back.
    [[nodiscard]] QStringList snapshot() const;
    // "type:op" of each change the next push sends, in push order.
    [[nodiscard]] QStringList nextPush() const;

private:
    std::unique_ptr<SyncFixture> m_fx;
    QTemporaryDir m_reports;
    ReportDirResolver m_savedResolver;
};

// The executor's reply parsed (null for plain text).
[[nodiscard]] Json writeReply(const QString &tool, const Json &args);
[[nodiscard]] QString undoLast();

} // namespace corvana::test
