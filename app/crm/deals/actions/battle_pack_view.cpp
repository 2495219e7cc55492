/*
 * Builds the visit brief as a tree of widgets from the JSON it is given. BattlePackView puts one
 * of three bodies under its title bar; for a brief, it stacks BattlePackSection widgets around
 * content made by the helpers, which also settle what stands in for an absent value.
 * BattlePackView keeps none of its arguments as members, so another state or brief takes a new
 * view. Back and retry leave through the callbacks passed in.
 */
#include "app/crm/deals/actions/battle_pack_view.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kNothing = QStringLiteral("（无）");

TextStyle packBodyStyle(const AppPalette &p)
{
    return textStyle(15, 400, p.textPrimary);
}

QWidget *packPlainText(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new StyledLabel(text, packBodyStyle, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A missing key also arrives here as null, from the lookup in BattlePackView.
QString packTextOf(const Json &value)
{
    return value.is_null() ? kNothing : json::textOf(value);
}

} // namespace

// Null is settled before json::textOf and an empty text after it. Matching is exact: "negative"
// gives “消极”, while "Negative" falls through and is shown as it came.
QString contactAttitudeLabel(const Json &value)
{
    if (value.is_null())
        return kNothing;
    const QString text = json::textOf(value);
    if (text.isEmpty())
        return kNothing;
    if (text == QLatin1String("positive"))
        return QStringLiteral("积极");
    if (text == QLatin1String("neutral"))
        return QStringLiteral("中性");
    if (text == QLatin1String("negative"))
        return QStringLiteral("消极");
    if (text == QLatin1String("unknown"))
        return QStringLiteral("未知");
    return text;
}

// Null, a string or [] gives one caption label; ["a", "b"] gives a column of two lines. Elements
// aren't filtered, so a null or empty one still takes a bullet.
QWidget *battlePackBullets(const Json &value, QWidget *parent)
{
    if (!value.is_array() || value.empty()) {
        auto *none = new StyledLabel(kNothing, [](const AppPalette &p) { return AppTextStyles::caption(p); }, parent);
        none->setObjectName(QStringLiteral("battlePackNothing"));
        return none;
    }
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const auto &item : value)
        layout->addWidget(packPlainText(QStringLiteral("• ") + json::textOf(item)));
    return column;
}

// The equal stretches above and below keep the message and button in the vertical middle. Both
// start without a parent and pass to `view` when the layout takes them.
QWidget *actionErrorView(const QString &message, std::function<void()> onRetry, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("actionErrorView"));
    auto *column = new QVBoxLayout(view);
    column->addStretch(1);
    auto *text = new StyledLabel(message, [](const AppPalette &p) { return textStyle(14, 400, p.textSecondary); });
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(8);
    column->addWidget(new CorvanaButton(QStringLiteral("重试"), std::move(onRetry), CorvanaButtonVariant::secondary,
                                        CorvanaButtonSize::small),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

// Takes over `content` through the layout. The 16 px bottom margin is the gap between sections, as
// BattlePackView sets its own spacing to 0.
BattlePackSection::BattlePackSection(const QString &caption, QWidget *content, QWidget *parent)
    : QWidget(parent), m_caption(caption)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(6);
    column->addWidget(new StyledLabel(caption, [](const AppPalette &p) { return textStyle(11, 600, p.textTertiary, 0.5); }));
    column->addWidget(content);
}

BattlePackView::BattlePackView(const QString &title, const std::optional<Json> &brief, bool loading,
                               const std::optional<QString> &error, std::function<void()> onBack,
                               std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 12, 6);
    auto *back = new IconButton(Glyph::arrowBack, 20, &AppPalette::textSecondary);
    back->setOnTap(std::move(onBack));
    back->setAccessibleName(QStringLiteral("返回"));
    barRow->addWidget(back);
    auto *heading = new StyledLabel(title, [](const AppPalette &p) { return textStyle(14, 500, p.textPrimary); });
    heading->setMaxLines(1);
    barRow->addWidget(heading, 1);
    column->addWidget(bar);
    auto *rule = new DividerLine;
    column->addWidget(rule);

    // Loading wins over an error or a brief passed along with it. The bar is already built, so
    // back works in this state too.
    if (loading) {
        column->addWidget(centredBusyView(this), 1);
        return;
    }
    // An error wins even when a brief is there. Neither of them counts as a failure too, with the
    // fallback text; past this point `brief` can be dereferenced.
    if (error || !brief) {
        column->addWidget(actionErrorView(error.value_or(QStringLiteral("作战包加载失败，请稍后重试")), std::move(onRetry)), 1);
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(16, 16, 16, 16);
    sections->setSpacing(0);
    const Json &b = *brief;
    // Gives null for a missing key or a brief that isn't an object. The contains test must come
    // first: `b` is const, so b[key] can't add the key.
    auto at = [&b](const char *key) -> Json {
        return b.is_object() && b.contains(key) ? b[key] : Json();
    };
    sections->addWidget(new BattlePackSection(QStringLiteral("客户档案"), packPlainText(packTextOf(at("customer_profile")))));
    sections->addWidget(new BattlePackSection(QStringLiteral("关键人态度"),
                                              packPlainText(contactAttitudeLabel(at("key_contact_attitude")))));
    sections->addWidget(new BattlePackSection(QStringLiteral("最近跟进要点"), battlePackBullets(at("recent_followup_points"))));
    // Objections and status drop out, caption included, when null or missing; the other four
    // sections stay and show “（无）”.
    if (!at("open_objections").is_null())
        sections->addWidget(new BattlePackSection(QStringLiteral("未解决异议"), packPlainText(json::textOf(at("open_objections")))));
    if (!at("opportunity_status").is_null())
        sections->addWidget(new BattlePackSection(QStringLiteral("商机状态"), packPlainText(json::textOf(at("opportunity_status")))));
    sections->addWidget(new BattlePackSection(QStringLiteral("建议话术"), battlePackBullets(at("suggested_talk_track"))));
    sections->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

} // namespace corvana

#include "moc_battle_pack_view.cpp"
