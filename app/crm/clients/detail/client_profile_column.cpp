/*
 * Builds and paints the client profile column, from avatar and figures down to notes and times.
 * Data enters through setInputs, which either rebuilds the content or, when just the figures
 * changed, updates the two tiles in place. rebuild swaps the scroll area's content and sets the
 * member pointers that refreshEditButton and the read accessors use afterwards. Most colours are
 * looked up in the palette while painting; the tag chips are the exception, so a theme event also
 * rebuilds. Field ordering, website parsing and date formatting are free functions that need no
 * column.
 */
#include "app/crm/clients/detail/client_profile_column.h"

#include "app/crm/clients/detail/custom_field_defs_gate.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/crm/contacts/widgets/contacts_section.h"
#include "app/crm/contacts/widgets/external_link.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/ui_kit/collapsible_text.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/info_chip.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace corvana {

namespace {

const QString kDash = QStringLiteral("—");
// Lines a profile value may take before it ends in an ellipsis; far more
// than an address or a web address needs.
constexpr int kProfileValueLines = 12;
const QString kDefsLoadingTip = QStringLiteral("自定义字段加载中，稍候即可编辑");

// Text made of spaces alone still counts as present.
bool hasText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// The non-empty ones of the texts, joined.
QString joinPresent(std::initializer_list<std::optional<QString>> parts, const QString &separator)
{
    QStringList present;
    for (const auto &p : parts) {
        if (hasText(p))
            present.append(*p);
    }
    // A city without an address gives just the city, with no stray separator; two missing parts
    // give an empty string, which rebuild turns into a dash.
    return present.join(separator);
}

// Expects the grade already in upper case, as ClientGradeBadge stores it. D and any unknown grade
// fall through to the tertiary text colour. A and B borrow sales stage colours, so a change to
// stageColor changes the badges too.
QColor gradeColorOf(const QString &upper, const AppPalette &palette)
{
    if (upper == u"A")
        return stageColor(QStringLiteral("lost"), palette);
    if (upper == u"B")
        return stageColor(QStringLiteral("proposing"), palette);
    if (upper == u"C")
        return profilePrimaryColor(palette);
    return palette.textTertiary;
}

// The colour comes as a pointer to a palette member, not as a QColor, so the style function can
// look it up in whichever palette it is handed.
StyledLabel *styledText(const QString &text, int size, int weight, QColor AppPalette::*role, QWidget *parent = nullptr)
{
    return new StyledLabel(text, [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); },
                           parent);
}

// The avatar square with the first character of the name; the grade badge
// sits on its lower right corner, 4 px outside it.
class ProfileAvatar : public QWidget
{
public:
    static constexpr int side = 80;
    static constexpr int overhang = 4;

    ProfileAvatar(const QString &letter, const std::optional<QString> &grade, QWidget *parent)
        : QWidget(parent)
        , m_letter(letter)
    {
        // The widget is 84 px a side: the square fills the upper left 80, and the other 4 hold the
        // badge's overhang, since a child is clipped to its parent.
        setFixedSize(side + overhang, side + overhang);
        setAccessibleName(letter);
        if (grade) {
            m_backing = new QWidget(this);
            auto *row = new QHBoxLayout(m_backing);
            row->setContentsMargins(2, 2, 2, 2);
            m_badge = new ClientGradeBadge(*grade, m_backing);
            row->addWidget(m_badge);
            // Placed by hand, outside any layout, so the size has to come from the hint. A 22 px
            // circle with 2 px margins gives 26 by 26, placed at 84 - 26 = 58 both ways.
            const QSize size = m_backing->sizeHint();
            m_backing->setGeometry(width() - size.width(), height() - size.height(), size.width(), size.height());
        }
    }

    [[nodiscard]] ClientGradeBadge *badge() const { return m_badge; }
    [[nodiscard]] const QString &letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        const QColor primary = profilePrimaryColor(palette);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so that the 1 px outline covers whole pixels and stays sharp.
        const QRectF square(0.5, 0.5, side - 1, side - 1);
        p.setPen(QPen(withAlpha(primary, 0.3), 1));
        p.setBrush(withAlpha(primary, 0.15));
        p.drawRoundedRect(square, 12, 12);
        const TextStyle style = textStyle(28, QFont::Bold, primary);
        p.setFont(style.font);
        p.setPen(style.color);
        p.drawText(square, Qt::AlignCenter, m_letter);
        // Drawn after the square so that it covers the corner; the badge, being a child widget,
        // then paints on top of this patch.
        if (m_backing) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.surface);
            p.drawRoundedRect(QRectF(m_backing->geometry()), 6, 6);
        }
    }

private:
    QString m_letter;
    QWidget *m_backing = nullptr;
    ClientGradeBadge *m_badge = nullptr;
};

// The notes' box: surface fill, border outline, corner radius 8.
class NotesBox : public QWidget
{
public:
    explicit NotesBox(QWidget *child)
    {
        setObjectName(QStringLiteral("profileNotes"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        paintFramedBox(p, this, palette.surface, palette.border, 8);
    }
};

} // namespace

// ---------------------------------------------------------------- pure pieces

std::vector<CustomFieldDisplayRow> customFieldDisplayRows(const QList<CustomFieldDef> &definitions,
                                                          const std::vector<ClientCustomFieldValue> &values)
{
    // Two passes: first the definitions in display order, then the values whose field got no row.
    // The first pass records its ids in seen, so the second does not repeat a field.
    QList<CustomFieldDef> sorted = definitions;
    // The name breaks ties, and the stable sort keeps the incoming order when both match. Orders 2
    // "B", 1 "Z", 2 "A" come out as Z, A, B.
    std::stable_sort(sorted.begin(), sorted.end(), [](const CustomFieldDef &a, const CustomFieldDef &b) {
        if (a.displayOrder != b.displayOrder)
            return a.displayOrder < b.displayOrder;
        return a.fieldName < b.fieldName;
    });
    const QString fallbackLabel = QStringLiteral("自定义字段");
    std::vector<CustomFieldDisplayRow> rows;
    QSet<QString> seen;
    for (const CustomFieldDef &def : sorted) {
        std::optional<QString> value;
        // When a field has several values, the first one with text wins.
        for (const ClientCustomFieldValue &v : values) {
            if (v.customFieldId == def.id && hasText(v.fieldValue)) {
                value = v.fieldValue;
                break;
            }
        }
        // An active field without a value still gets a row, shown as a dash; an inactive one
        // appears only while it holds a value.
        if (!def.isActive && !value)
            continue;
        seen.insert(def.id);
        rows.push_back({def.fieldName.isEmpty() ? fallbackLabel : def.fieldName, value});
    }
    // With an empty definitions list this pass supplies all the rows, in the order of the values.
    // It trims before testing, so a value of spaces alone gives no row here.
    for (const ClientCustomFieldValue &v : values) {
        if (seen.contains(v.customFieldId) || !v.fieldValue || v.fieldValue->trimmed().isEmpty())
            continue;
        seen.insert(v.customFieldId);
        // The value carries its own copy of the field's name, which is the sole source of a label
        // when there is no definition.
        rows.push_back({hasText(v.customFieldName) ? *v.customFieldName : fallbackLabel, v.fieldValue});
    }
    return rows;
}

std::optional<QUrl> websiteUri(const QString &website)
{
    const QString text = website.trimmed();
    // A bare host name gets https in front; text with a scheme of its own keeps it. Blank input
    // becomes a scheme without a host, which the test below turns away.
    const QString withScheme = text.contains(QStringLiteral("://")) ? text : QStringLiteral("https://") + text;
    const QUrl url(withScheme, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Strict parsing alone would let other schemes through, so a stored ftp or file address is
    // refused here and does not reach openExternalLink.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return url;
}

// Gives false without opening anything when websiteUri finds no usable address, otherwise the
// result of openExternalLink. The website is taken by value: the coroutine keeps its own copy even
// if the row that started it is gone.
QCoro::Task<bool> openClientWebsite(QWidget *context, QString website)
{
    // Quotes the text as stored, not the completed address, and serves both the toast below and
    // openExternalLink.
    const QString fallback = QStringLiteral("无法打开浏览器，请手动访问 ") + website;
    const std::optional<QUrl> url = websiteUri(website);
    if (!url) {
        // A null or hidden context gets no toast; the result is false all the same.
        if (context && context->isVisible()) {
            ErrorToastOptions options;
            options.title = QStringLiteral("无法打开");
            showErrorToast(context, fallback, options);
        }
        co_return false;
    }
    auto opening = openExternalLink(context, *url, fallback);
    co_return co_await opening;
}

// Unlike the website, the phone text is not checked here; dialPhone turns it into the link. The
// by-value parameter lives in the coroutine's frame across the co_await.
QCoro::Task<bool> dialClientPhone(QWidget *context, QString phone)
{
    auto opening = openExternalLink(context, dialPhone(phone), QStringLiteral("无法拨号，请手动拨打 ") + phone);
    co_return co_await opening;
}

QString formatProfileDate(const DateTime &time)
{
    // Converted before the parts are read, so the day is the viewer's: a moment late in the
    // evening in UTC can show as the next day further east.
    const DateTime local = time.toLocal();
    return QString::number(local.year()) + QLatin1Char('/') + twoDigits(local.month()) + QLatin1Char('/')
        + twoDigits(local.day());
}

// The column's accent colour, borrowed from a sales stage. The avatar, section bars, tappable
// values, deals tile, tags and the C grade take it from here, so they change together.
QColor profilePrimaryColor(const AppPalette &palette)
{
    return stageColor(QStringLiteral("qualifying"), palette);
}

// ---------------------------------------------------------------- grade badge

ClientGradeBadge::ClientGradeBadge(const QString &grade, QWidget *parent)
    : QWidget(parent)
    , m_text(grade.toUpper())
{
    // The text was put in upper case once, above, so a stored "a" is drawn, compared and announced
    // as "A".
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Chooses between two shapes: A to D get a 22 px circle, any other text a framed box wide enough
// for it. Size, fill and painting all ask here, which keeps them in step.
bool ClientGradeBadge::isCircle() const
{
    return m_text == u"A" || m_text == u"B" || m_text == u"C" || m_text == u"D";
}

QColor ClientGradeBadge::gradeColor() const
{
    const AppPalette &palette = AppPalette::of(this);
    return isCircle() ? gradeColorOf(m_text, palette) : palette.textTertiary;
}

QColor ClientGradeBadge::fillColor() const
{
    const AppPalette &palette = AppPalette::of(this);
    if (!isCircle())
        return palette.surfaceRaised;
    // D has the muted text colour, so it gets the flat border colour as its fill, where A to C get
    // a 15 percent tint of their own.
    if (m_text == u"D")
        return palette.border;
    return withAlpha(gradeColor(), 0.15);
}

QSize ClientGradeBadge::sizeHint() const
{
    if (isCircle())
        return {22, 22};
    const QFontMetrics fm(textStyle(10, QFont::Bold, {}).font);
    // Adds 6 px at each side and 2 above and below: text 30 px wide gives a badge of 42.
    return {fm.horizontalAdvance(m_text) + 12, fm.height() + 4};
}

void ClientGradeBadge::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TextStyle style = textStyle(10, QFont::Bold, gradeColor());
    if (isCircle()) {
        p.setPen(QPen(gradeColor(), 1.5));
        p.setBrush(fillColor());
        // The pen is centred on the path, so the circle is inset by half its 1.5 px width: 0.75 +
        // 20.5 + 0.75 = 22, and the outline ends at the widget's edge without being cut.
        p.drawEllipse(QRectF(0.75, 0.75, 20.5, 20.5));
    } else {
        paintFramedBox(p, this, fillColor(), palette.border, 6);
    }
    p.setFont(style.font);
    p.setPen(style.color);
    p.drawText(isCircle() ? QRectF(0, 0, 22, 22) : QRectF(rect()), Qt::AlignCenter, m_text);
}

bool ClientGradeBadge::event(QEvent *event)
{
    // Colours are read while painting, so a repaint is enough to take up a new theme.
    if (isThemeEvent(event))
        update();
    return QWidget::event(event);
}

// ---------------------------------------------------------------- section title and rows

ProfileSectionTitle::ProfileSectionTitle(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(styledText(title, 11, QFont::DemiBold, &AppPalette::textPrimary, this))
{
    auto *row = new QHBoxLayout(this);
    // The 3 px bar and an 8 px gap make up the left 11. The bottom 8 separate the title from the
    // first row and are part of the widget's height, so paintEvent subtracts them again.
    row->setContentsMargins(11, 0, 0, 8);
    row->setSpacing(0);
    row->addWidget(m_title, 1);
}

QString ProfileSectionTitle::title() const
{
    return m_title->plainText();
}

void ProfileSectionTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(profilePrimaryColor(AppPalette::of(this)));
    // Centres the 16 px bar on the text alone: a height of 32 gives (32 - 8 - 16) / 2 = 4. Below a
    // height of 24 the result is negative and is clamped to 0 when drawing.
    const qreal barTop = (height() - 8 - 16) / 2.0;
    p.drawRoundedRect(QRectF(0, qMax<qreal>(0, barTop), 3, 16), 1.5, 1.5);
}

ProfileInfoRow::ProfileInfoRow(Glyph icon, const QString &labelText, const std::optional<QString> &value,
                               Options options, QWidget *parent)
    : QWidget(parent)
{
    // Decides the look of the whole row: without text the value becomes a dash and iconColor fades
    // the icon.
    m_hasValue = hasText(value);
    // Kept as a plain bool because the style function runs later, after options.onTap has been
    // moved into the tap area.
    const bool tappable = bool(options.onTap);
    if (!m_hasValue) {
        m_value = styledText(kDash, 13, QFont::Normal, &AppPalette::textTertiary);
    } else {
        m_value = new StyledLabel(*value, [tappable](const AppPalette &p) {
            return textStyle(13, QFont::Normal, tappable ? profilePrimaryColor(p) : p.textPrimary);
        });
        // Wrapped anywhere, not only between words: a long web address has
        // no break and would widen the column past the window.
        m_value->setMaxLines(kProfileValueLines);
    }
    // What goes into the row is either the label or the tap area around it. m_value points at the
    // label in both cases, so shownValue and valueColor need not know which.
    QWidget *shown = m_value;
    if (tappable) {
        m_tap = new TapArea(m_value, std::move(options.onTap), options.tooltip);
        shown = m_tap;
    }
    build(icon, labelText, shown, options.labelWidth);
}

ProfileInfoRow::ProfileInfoRow(Glyph icon, const QString &labelText, QWidget *valueWidget, int labelWidth,
                               QWidget *parent)
    : QWidget(parent)
{
    // For a value that is a widget of its own, such as the grade badge. No label is set here,
    // which is why shownValue and valueColor test m_value first.
    m_hasValue = true;
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(valueWidget);
    // Takes up the spare width, so the widget keeps its own size at the left.
    row->addStretch();
    build(icon, labelText, holder, labelWidth);
}

void ProfileInfoRow::build(Glyph icon, const QString &labelText, QWidget *value, int labelWidth)
{
    // Shared end of both constructors; it installs the row's layout, so it runs once per row.
    m_icon = icon;
    setAccessibleName(labelText);
    auto *row = new QHBoxLayout(this);
    // The left 23 px hold the 15 px icon, which paintEvent draws without a widget, and a gap of 8.
    row->setContentsMargins(23, 0, 0, 8);
    row->setSpacing(0);
    m_label = styledText(labelText, 11, QFont::Medium, &AppPalette::textSecondary, this);
    m_label->setFixedWidth(labelWidth);
    // Kept at the top so that the label stays level with the first line of a value that wraps.
    row->addWidget(m_label, 0, Qt::AlignTop);
    value->setParent(this);
    row->addWidget(value, 1);
}

QString ProfileInfoRow::label() const
{
    return m_label->plainText();
}

QString ProfileInfoRow::shownValue() const
{
    return m_value ? m_value->plainText() : QString();
}

QColor ProfileInfoRow::iconColor() const
{
    const AppPalette &palette = AppPalette::of(this);
    return m_hasValue ? palette.textTertiary : palette.border;
}

QColor ProfileInfoRow::valueColor() const
{
    return m_value ? m_value->currentStyle().color : QColor();
}

void ProfileInfoRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Centres the icon on the label's line, not on the row, which grows with a wrapped value. A
    // line of 19 px puts it at 2; one below 15 px at 0.
    const int lineHeight = m_label->sizeHint().height();
    paintGlyph(p, m_icon, QRectF(0, qMax(0, (lineHeight - 15) / 2), 15, 15), iconColor());
}

// ---------------------------------------------------------------- figure tiles

ProfileFigureTile::ProfileFigureTile(Glyph icon, QString labelText, ColorFn color, std::function<void()> onTap,
                                     QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_icon(icon)
    , m_label(std::move(labelText))
    , m_color(std::move(color))
    , m_ring(new BusyRing(16, this))
{
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // 12 px padding, 18 for the icon, an 8 px gap and 2 more put the ring at x = 40, where the
    // figure otherwise stands. sizeHint and paintEvent repeat these offsets, so all three change
    // together.
    m_ring->setGeometry(12 + 18 + 8 + 2, 8, 16, 16);
}

void ProfileFigureTile::setFigure(int figure, bool loading)
{
    m_figure = figure;
    m_loading = loading;
    // The ring takes the figure's place: paintEvent leaves the number out while m_loading is set.
    m_ring->setVisible(loading);
    // More digits can make the tile wider, and with a Fixed policy the layout has to be told to
    // ask for the hint again.
    updateGeometry();
    update();
}

QSize ProfileFigureTile::sizeHint() const
{
    const QFontMetrics figureMetrics(textStyle(15, QFont::Bold, {}).font);
    const QFontMetrics labelMetrics(textStyle(12, QFont::Normal, {}).font);
    // While loading, 20 px are reserved for the 16 px ring with 2 at each side. A label 60 px wide
    // outweighs that and gives a tile of 12 + 18 + 8 + 60 + 12 = 110.
    const int textWidth = qMax(labelMetrics.horizontalAdvance(m_label),
                               m_loading ? 20 : figureMetrics.horizontalAdvance(QString::number(m_figure)));
    // The figure's line is at least as high as the ring and does not depend on m_loading, so the
    // tile keeps its height when the figure arrives. paintEvent uses the same maximum to place the
    // label.
    const int textHeight = qMax(figureMetrics.height(), 16) + labelMetrics.height();
    return {12 + 18 + 8 + textWidth + 12, 8 + textHeight + 8};
}

void ProfileFigureTile::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    const QColor color = m_color(palette);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(color, 0.3), 1));
    // The hover tint needs an action, so a tile that does nothing when clicked does not look as if
    // it did.
    p.setBrush(isHovered() && hasAction() ? withAlpha(color, 0.06) : QColor(Qt::transparent));
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, 8, 8);
    paintGlyph(p, m_icon, QRectF(12, (height() - 18) / 2.0, 18, 18), color);
    const qreal left = 12 + 18 + 8;
    const TextStyle figureStyle = textStyle(15, QFont::Bold, color);
    const QFontMetrics figureMetrics(figureStyle.font);
    const int figureHeight = qMax(figureMetrics.height(), 16);
    if (!m_loading) {
        p.setFont(figureStyle.font);
        p.setPen(figureStyle.color);
        p.drawText(QRectF(left, 8, width() - left, figureHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(m_figure));
    }
    const TextStyle labelStyle = textStyle(12, QFont::Normal, withAlpha(color, 0.7));
    p.setFont(labelStyle.font);
    p.setPen(labelStyle.color);
    p.drawText(QRectF(left, 8 + figureHeight, width() - left, height() - 8 - figureHeight),
               Qt::AlignLeft | Qt::AlignTop, m_label);
    // Painted last and along the box's own rounded outline, so nothing covers the ring.
    if (showsFocusRing()) {
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        paintFocusRing(p, shape, this);
    }
}

// ---------------------------------------------------------------- column

ClientProfileColumn::ClientProfileColumn(ClientProfileActions actions, CustomFieldDefsGate *gate, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_gate(gate)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("clientProfileColumn"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content is held to the viewport's width and cannot be scrolled sideways, so whatever
    // goes into the column has to wrap or shorten itself.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    // The gate is optional; without one the edit button does not show a waiting state.
    if (m_gate)
        connect(m_gate, &CustomFieldDefsGate::changed, this, &ClientProfileColumn::refreshEditButton);
}

void ClientProfileColumn::setInputs(const ClientProfileInputs &inputs)
{
    // Compares with the inputs shown now. Counts and loading flags are left out on purpose: a new
    // figure then reaches its tile without replacing the whole content. The sizes are tested
    // before std::equal, which takes no end for the second range and would read past a shorter
    // list.
    const bool rebuildNeeded = !m_built || !(inputs.client == m_inputs.client)
        || inputs.definitions.size() != m_inputs.definitions.size()
        || !std::equal(inputs.definitions.begin(), inputs.definitions.end(), m_inputs.definitions.begin(),
                       [](const CustomFieldDef &a, const CustomFieldDef &b) {
                           // These are the fields customFieldDisplayRows reads. If it starts to
                           // use another one, that field belongs here too, or a change to it would
                           // not be shown.
                           return a.id == b.id && a.fieldName == b.fieldName && a.isActive == b.isActive
                               && a.displayOrder == b.displayOrder;
                       });
    // After the comparison, which needs the old inputs, and before rebuild, which reads the new
    // ones from m_inputs.
    m_inputs = inputs;
    if (rebuildNeeded) {
        rebuild();
        return;
    }
    // The tiles exist at this point: m_built is set in rebuild, which also makes them.
    m_dealsTile->setFigure(m_inputs.activeDealCount, m_inputs.dealsLoading);
    m_contractsTile->setFigure(m_inputs.contractCount, !m_inputs.contractsLoaded);
}

// Rebuilds from the stored m_inputs, so no caller has to pass the data again. Before the first
// setInputs there is nothing to recolour.
bool ClientProfileColumn::event(QEvent *event)
{
    // The tag chips take their colours when they are made.
    if (isThemeEvent(event) && m_built)
        rebuild();
    return QWidget::event(event);
}

void ClientProfileColumn::refreshEditButton()
{
    // The gate can report a change before the first rebuild has made the button.
    if (!m_edit)
        return;
    // Waiting means that a load is running and none has completed yet. Reloading definitions that
    // are already there, or a load that ended without them, leaves the button usable.
    const bool waiting = m_gate && m_gate->isLoading() && !m_gate->isLoaded();
    m_edit->setLoading(waiting);
    m_edit->setToolTip(waiting ? kDefsLoadingTip : QString());
}

void ClientProfileColumn::addSection(QVBoxLayout *column, const QString &title, int spaceBefore)
{
    column->addSpacing(spaceBefore);
    column->addWidget(new ProfileSectionTitle(title));
}

void ClientProfileColumn::rebuild()
{
    // Makes the whole content anew and sets the member pointers into it again. A pointer added
    // later has to be set or cleared here as well, or it would go on pointing into the column that
    // is about to be deleted.
    m_built = true;
    // A reference into m_inputs for use during this call; the tap actions below copy the strings
    // they need.
    const Client &c = m_inputs.client;
    // The old column may be running the tap that led here: it goes later.
    if (QWidget *old = m_scroll->takeWidget()) {
        // takeWidget gives the old content up to the caller, so without deleteLater nobody would
        // free it.
        old->hide();
        old->deleteLater();
    }
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("profileContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 16, 16, 16);
    // With no spacing from the layout, each gap is set where it is needed, since rows and sections
    // differ.
    column->setSpacing(0);

    // 1. Avatar, name and the industry line.
    auto *avatar = new ProfileAvatar(c.name.isEmpty() ? QStringLiteral("?") : contactAvatarText(c.name),
                                     hasText(c.customerLevel) ? c.customerLevel : std::optional<QString>(), m_content);
    m_avatar = avatar;
    // Null for a client without a level, as the avatar then makes no badge.
    m_avatarBadge = avatar->badge();
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_name = styledText(c.name, 18, QFont::Bold, &AppPalette::textPrimary);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setAlignment(Qt::AlignHCenter);
    m_name->setMaxLines(2);
    column->addWidget(m_name);
    column->addSpacing(4);
    // The first one with text wins: industry, then city, then the fixed line below.
    QString industryLine = hasText(c.industry) ? *c.industry : (hasText(c.city) ? *c.city : QString());
    if (industryLine.isEmpty())
        industryLine = QStringLiteral("暂无行业信息");
    m_subtitle = styledText(industryLine, 13, QFont::Normal, &AppPalette::textSecondary);
    m_subtitle->setObjectName(QStringLiteral("profileSubtitle"));
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);

    // 2. The two figures.
    column->addSpacing(12);
    auto *tileRow = new QHBoxLayout;
    tileRow->setSpacing(12);
    m_dealsTile = new ProfileFigureTile(Glyph::folder, QStringLiteral("进行中商机"), profilePrimaryColor);
    m_contractsTile = new ProfileFigureTile(Glyph::document, QStringLiteral("合同"), [](const AppPalette &p) {
        return stageColor(QStringLiteral("proposing"), p);
    }, [this] {
        // The action may be empty, and then the tap does nothing.
        if (m_actions.showContracts)
            m_actions.showContracts();
    });
    tileRow->addStretch();
    tileRow->addWidget(m_dealsTile);
    tileRow->addWidget(m_contractsTile);
    tileRow->addStretch();
    m_dealsTile->setFigure(m_inputs.activeDealCount, m_inputs.dealsLoading);
    // The contracts figure waits for a successful load, also after a failed one.
    m_contractsTile->setFigure(m_inputs.contractCount, !m_inputs.contractsLoaded);
    column->addLayout(tileRow);

    // 3. The one editing control.
    column->addSpacing(12);
    m_edit = new CorvanaButton(QStringLiteral("编辑客户信息"), [this] {
        if (m_actions.edit)
            m_actions.edit();
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium);
    m_edit->setIcon(glyphIcon(Glyph::edit));
    m_edit->setFixedHeight(36);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_edit);
    // The new button knows nothing of a load already under way, and the gate sends no signal for a
    // rebuild, so its state is applied by hand.
    refreshEditButton();

    // 4. Divider.
    column->addSpacing(20);
    column->addWidget(new DividerLine(Qt::Horizontal, m_content));
    column->addSpacing(16);

    // 5. Basic facts.
    column->addWidget(new ProfileSectionTitle(QStringLiteral("基本信息")));
    column->addWidget(new ProfileInfoRow(Glyph::company, QStringLiteral("行业"), c.industry));
    column->addWidget(new ProfileInfoRow(Glyph::people, QStringLiteral("规模"), c.size));
    // The badge needs a string, so a missing level goes through the text constructor, which shows
    // the same dash as the other rows.
    if (hasText(c.customerLevel))
        column->addWidget(new ProfileInfoRow(Glyph::star, QStringLiteral("等级"), new ClientGradeBadge(*c.customerLevel)));
    else
        column->addWidget(new ProfileInfoRow(Glyph::star, QStringLiteral("等级"), std::nullopt));

    // 6. Custom fields, when there is anything to show.
    const auto customRows = customFieldDisplayRows(m_inputs.definitions, c.customFields);
    if (!customRows.empty()) {
        addSection(column, QStringLiteral("自定义字段"), 8);
        for (const CustomFieldDisplayRow &r : customRows) {
            ProfileInfoRow::Options options;
            options.labelWidth = 72;
            column->addWidget(new ProfileInfoRow(Glyph::category, r.label, r.value, options));
        }
    }

    // 7. Phone and website, tappable when they hold text.
    addSection(column, QStringLiteral("联系方式"), 8);
    // The taps run later, perhaps after the column is gone; the QPointer is null by then, where a
    // plain this would dangle.
    QPointer<ClientProfileColumn> self(this);
    ProfileInfoRow::Options phone;
    // Without text onTap stays empty, and the row shows a plain dash with no tap area.
    if (hasText(c.phone)) {
        phone.onTap = [self, value = *c.phone] {
            if (self) {
                // A QCoro task starts at once and runs on after its Task object is dropped, so the
                // result can be ignored here.
                auto dialing = dialClientPhone(self, value);
                Q_UNUSED(dialing);
            }
        };
        phone.tooltip = QStringLiteral("拨打电话");
    }
    column->addWidget(new ProfileInfoRow(Glyph::phone, QStringLiteral("电话"), c.phone, phone));
    ProfileInfoRow::Options site;
    if (hasText(c.website)) {
        // The address is examined at the tap, not now: an unusable one still looks like a link and
        // leads to the toast in openClientWebsite.
        site.onTap = [self, value = *c.website] {
            if (self) {
                auto opening = openClientWebsite(self, value);
                Q_UNUSED(opening);
            }
        };
        site.tooltip = QStringLiteral("打开网站");
    }
    column->addWidget(new ProfileInfoRow(Glyph::globe, QStringLiteral("网站"), c.website, site));

    // 8. Address.
    addSection(column, QStringLiteral("地址信息"), 8);
    const QString address = joinPresent({c.city, c.address}, QStringLiteral(" "));
    column->addWidget(new ProfileInfoRow(Glyph::location, QStringLiteral("地址"),
                                         address.isEmpty() ? std::nullopt : std::optional<QString>(address)));

    // 9. Tags.
    column->addSpacing(8);
    // Without tags the title is left out too, unlike the contact and address sections, which keep
    // their rows and show a dash.
    if (!c.tags.isEmpty()) {
        column->addWidget(new ProfileSectionTitle(QStringLiteral("标签")));
        auto *chips = new QWidget;
        chips->setObjectName(QStringLiteral("profileTags"));
        auto *flow = new ChipFlowLayout(chips, 8);
        const AppPalette &palette = AppPalette::of(this);
        const QColor primary = profilePrimaryColor(palette);
        for (const QString &tag : c.tags)
            flow->addWidget(new InfoChip({}, tag, withAlpha(primary, 0.10), primary));
        column->addWidget(chips);
    }

    // 10. Notes.
    m_notes = nullptr;
    // m_notes is cleared first because it is set in this branch alone. For a client without notes
    // it would otherwise still point into the old column, and notesText would read it.
    if (hasText(c.notes)) {
        column->addSpacing(16);
        column->addWidget(new ProfileSectionTitle(QStringLiteral("备注")));
        // Folded past six lines: a long note is laid out only when it is opened.
        m_notes = new CollapsibleText(*c.notes, [](const AppPalette &p) { return textStyle(13, QFont::Normal, p.textPrimary); });
        auto *box = new NotesBox(m_notes);
        column->addWidget(box);
    }

    // 11. Times: the update line only when it differs by more than a minute.
    column->addSpacing(20);
    column->addWidget(new ProfileSectionTitle(QStringLiteral("时间信息")));
    auto timeLine = [](Glyph icon, const QString &text) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("profileTimeLine"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto *glyph = new IconButton(icon, 13, &AppPalette::textSecondary, line);
        glyph->setHitSize(QSize(13, 13));
        // The icon button is used as a picture here, so it lets the mouse pass and shows no hover.
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(glyph);
        auto *text_ = styledText(text, 11, QFont::Normal, &AppPalette::textSecondary, line);
        // timeLines finds the texts by this name, so the two must match.
        text_->setObjectName(QStringLiteral("profileTimeText"));
        row->addWidget(text_, 1);
        return line;
    };
    column->addWidget(timeLine(Glyph::calendar, QStringLiteral("创建  ") + formatProfileDate(c.createdAt)));
    // The difference is absolute, so an update dated before the creation counts as well. 60
    // seconds apart gives no line, 61 does.
    if (c.updatedAt && std::llabs(c.updatedAt->secondsSinceEpoch() - c.createdAt.secondsSinceEpoch()) > 60) {
        column->addSpacing(4);
        column->addWidget(timeLine(Glyph::editCalendar, QStringLiteral("更新  ") + formatProfileDate(*c.updatedAt)));
    }
    // Keeps the content at the top when the viewport is taller than it.
    column->addStretch();
    // Comes last because QScrollArea expects the widget's layout to be in place; it also takes
    // ownership of the content, which had no parent until now.
    m_scroll->setWidget(m_content);
}

QString ClientProfileColumn::avatarText() const
{
    // The cast holds because rebuild stores a ProfileAvatar in m_avatar; before the first rebuild
    // the text is empty.
    auto *avatar = static_cast<ProfileAvatar *>(m_avatar);
    return avatar ? avatar->letter() : QString();
}

QString ClientProfileColumn::subtitle() const
{
    return m_subtitle ? m_subtitle->plainText() : QString();
}

QList<ProfileInfoRow *> ClientProfileColumn::rows() const
{
    // Searches the current content instead of keeping a list beside it, so a rebuild leaves no
    // stale rows behind.
    return m_content ? m_content->findChildren<ProfileInfoRow *>() : QList<ProfileInfoRow *>{};
}

ProfileInfoRow *ClientProfileColumn::row(const QString &labelText) const
{
    // Labels need not be unique: a custom field can be named like a fixed row, and then the first
    // one found is returned. An unknown label gives null.
    for (ProfileInfoRow *r : rows()) {
        if (r->label() == labelText)
            return r;
    }
    return nullptr;
}

QStringList ClientProfileColumn::sectionTitles() const
{
    QStringList out;
    // There is no content before the first setInputs, and the list is then empty.
    if (m_content) {
        for (auto *t : m_content->findChildren<ProfileSectionTitle *>())
            out.append(t->title());
    }
    return out;
}

QStringList ClientProfileColumn::tagTexts() const
{
    QStringList out;
    if (m_content) {
        for (auto *chip : m_content->findChildren<InfoChip *>())
            out.append(chip->label());
    }
    return out;
}

QString ClientProfileColumn::notesText() const
{
    return m_notes ? m_notes->text() : QString();
}

QStringList ClientProfileColumn::timeLines() const
{
    QStringList out;
    if (m_content) {
        // Filtered by object name, since the names, values and titles in the column are
        // StyledLabels too.
        for (auto *l : m_content->findChildren<StyledLabel *>(QStringLiteral("profileTimeText")))
            out.append(l->plainText());
    }
    return out;
}

} // namespace corvana

#include "moc_client_profile_column.cpp"
