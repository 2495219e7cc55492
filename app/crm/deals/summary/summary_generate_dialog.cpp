#include "app/crm/deals/summary/summary_generate_dialog.h"

#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// Icon (16) and text (13) with 4 above and below.
QWidget *iconTextRow(Glyph glyph, const QString &text, QColor AppPalette::*iconRole)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    layout->addWidget(new GlyphTile(glyph, 16, iconRole));
    layout->addWidget(new StyledLabel(text, [](const AppPalette &p) { return textStyle(13, 400, p.textPrimary); }), 1);
    return row;
}

// The timing hint on a faint accent box.
class HintBox : public QWidget
{
public:
    explicit HintBox(const QString &text)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(8);
        layout->addWidget(new GlyphTile(Glyph::infoOutline, 16, &AppPalette::accent), 0, Qt::AlignTop);
        auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(12, 400, p.accent); });
        label->setWordWrap(true);
        layout->addWidget(label, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(shape, withAlpha(AppPalette::of(this).accent, 0.1));
    }
};

} // namespace

QCoro::Task<bool> showSalesSummaryConfirm(QWidget *context, QString clientName, bool won)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    auto answer = [guard](int code) {
        return [guard, code] {
            if (guard && !guard->isFinished())
                guard->finish(code);
        };
    };

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *intro = new StyledLabel(QStringLiteral("将为「") + clientName + QStringLiteral("」生成销售过程分析，包括："),
                                  [](const AppPalette &p) { return textStyle(14, 400, p.textSecondary); });
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addSpacing(12);
    const auto tertiary = &AppPalette::textTertiary;
    column->addWidget(iconTextRow(Glyph::psychology, QStringLiteral("客户洞察与真实痛点"), tertiary));
    column->addWidget(won ? iconTextRow(Glyph::checkCircle, QStringLiteral("成功因素分析"), tertiary)
                          : iconTextRow(Glyph::errorOutline, QStringLiteral("流失原因分析"), tertiary));
    column->addWidget(iconTextRow(Glyph::trendingUp, QStringLiteral("有效/无效动作复盘"), tertiary));
    column->addWidget(iconTextRow(Glyph::lightbulb, QStringLiteral("改进建议"), tertiary));
    column->addSpacing(12);
    column->addWidget(new HintBox(QStringLiteral("生成时间约需6-10秒，完成后将发送站内通知")));

    auto *cancel = new CorvanaButton(QStringLiteral("取消"), answer(0), CorvanaButtonVariant::secondary,
                                     CorvanaButtonSize::small);
    auto *start = new CorvanaButton(QStringLiteral("开始生成"), answer(1), CorvanaButtonVariant::primary,
                                    CorvanaButtonSize::small);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    start->setObjectName(QStringLiteral("confirmButton"));

    DialogFrame::Options frame;
    frame.title = won ? QStringLiteral("生成成交总结") : QStringLiteral("生成流失分析");
    frame.content = body;
    frame.actions = {cancel, start};
    frame.onClose = answer(0);
    route->setContent(new DialogFrame(std::move(frame)));
    route->setOnDismiss(answer(0));
    route->present();
    const int code = co_await route->answer();
    co_return code == 1;
}

QCoro::Task<> confirmSalesSummaryGeneration(QWidget *context, QString clientName, bool won,
                                            std::function<void(bool)> setGenerating, std::function<void()> start)
{
    QPointer<QWidget> page(context);
    auto asking = showSalesSummaryConfirm(context, std::move(clientName), won);
    const bool confirmed = co_await asking;
    if (!confirmed || !page)
        co_return;
    setGenerating(true);
    // The button redraws as "生成中..." first; the request goes out on the next turn.
    QTimer::singleShot(0, page, [page, start = std::move(start)] {
        if (page)
            start();
    });
}

} // namespace corvana
