#pragma once

#include "app/insights/timeline/timeline_state.h"
#include "app/ui_kit/clickable.h"

#include <QPointer>

namespace corvana {

// A period card's report box: generating, ready to read (with "有更新"),
// nothing to generate from, or generate. Built anew with the card.
class WarReportBar : public Clickable
{
    Q_OBJECT
public:
    enum class Kind { generating, ready, unavailable, generate };

    WarReportBar(TimelineState &state, const TimelinePeriodGroup &group, QWidget *parent = nullptr);

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The first line ("已生成日报"), the second ("点击查看 · 09:05") when shown.
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QString detailText() const { return m_detail; }
    [[nodiscard]] bool showsUpdateBadge() const { return m_update; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind = Kind::generate;
    QString m_text;
    QString m_detail;
    bool m_update = false;
};

} // namespace corvana
