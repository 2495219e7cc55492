#include "app/ui_kit/warned_text_field.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_provider.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace corvana {

namespace {

class WarningIcon : public QWidget
{
public:
    explicit WarningIcon(QWidget *parent) : QWidget(parent) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGlyph(p, Glyph::warning, QRectF(rect()), AppPalette::of(this).warning);
    }
    bool event(QEvent *e) override
    {
        if (isThemeEvent(e))
            update();
        return QWidget::event(e);
    }
};

} // namespace

WarnedTextField::WarnedTextField(FormTextField *field, Check check, QWidget *parent)
    : QWidget(parent)
    , m_field(field)
    , m_check(std::move(check))
    , m_row(new QWidget(this))
    , m_message(new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(12, QFont::Normal, p.warning); },
                                m_row))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(field);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new WarningIcon(m_row), 0, Qt::AlignTop);
    m_message->setWordWrap(true);
    row->addWidget(m_message, 1);
    column->addWidget(m_row);

    connect(field, &FormTextField::textChanged, this, &WarnedTextField::recheck);
    if (QLineEdit *line = field->lineEdit())
        connect(line, &QLineEdit::cursorPositionChanged, this, &WarnedTextField::recheck);
    if (QPlainTextEdit *plain = field->plainTextEdit())
        connect(plain, &QPlainTextEdit::cursorPositionChanged, this, &WarnedTextField::recheck);
    recheck();
}

QString WarnedTextField::warning() const
{
    return m_row->isHidden() ? QString() : m_message->plainText();
}

void WarnedTextField::recheck()
{
    const std::optional<QString> message = m_check ? m_check(m_field->text()) : std::nullopt;
    m_message->setPlainText(message.value_or(QString()));
    m_row->setHidden(!message);
}

} // namespace corvana

#include "moc_warned_text_field.cpp"
