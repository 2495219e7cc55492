#include "app/ui_kit/theme_provider.h"

#include "app/ui_kit/app_style.h"
#include "app/ui_kit/theme_controller.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

#include <stdexcept>

namespace corvana {

namespace {

const char kProviderProperty[] = "corvanaThemeProvider";
QPointer<ThemeProvider> g_applicationScope;

ThemeProvider *providerOn(const QWidget *w)
{
    const QVariant v = w->property(kProviderProperty);
    if (!v.isValid())
        return nullptr;
    return qobject_cast<ThemeProvider *>(v.value<QObject *>());
}

class ThemeChangeEvent : public QEvent
{
public:
    ThemeChangeEvent() : QEvent(themeChangeEventType()) {}
};

} // namespace

QEvent::Type themeChangeEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool isThemeEvent(const QEvent *event)
{
    const auto type = event->type();
    return type == themeChangeEventType() || type == QEvent::ParentChange || type == QEvent::Polish;
}

ThemeProvider::ThemeProvider(ThemeController *controller, QWidget *root)
    : QObject(root)
    , m_controller(controller)
    , m_root(root)
    , m_palette(controller ? &controller->palette() : &AppPalette::dark())
{
    installAppStyle();
    if (root)
        root->setProperty(kProviderProperty, QVariant::fromValue<QObject *>(this));
    else
        g_applicationScope = this;
    if (controller)
        connect(controller, &ThemeController::themeChanged, this, &ThemeProvider::onControllerChanged);
    restyleAll();
}

ThemeProvider::~ThemeProvider()
{
    if (m_root && providerOn(m_root) == this)
        m_root->setProperty(kProviderProperty, QVariant());
}

const AppPalette &ThemeProvider::palette() const
{
    return *m_palette;
}

ThemeProvider *ThemeProvider::find(const QWidget *w)
{
    for (const QWidget *cur = w; cur; cur = cur->parentWidget()) {
        if (ThemeProvider *p = providerOn(cur))
            return p;
    }
    return g_applicationScope.data();
}

ThemeController &ThemeProvider::of(const QWidget *w)
{
    ThemeProvider *p = find(w);
    if (!p || !p->controller())
        throw std::logic_error("ThemeProvider not found in widget tree");
    return *p->controller();
}

void ThemeProvider::onControllerChanged()
{
    const AppPalette *next = &m_controller->palette();
    // Same palette object: dependants need not rebuild.
    if (next == m_palette)
        return;
    m_palette = next;
    restyleAll();
}

void ThemeProvider::restyleAll()
{
    QList<QWidget *> roots;
    if (m_root) {
        roots.append(m_root);
    } else {
        // Tooltips are shared by every window of the application scope.
        QToolTip::setPalette(toQPalette(*m_palette));
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget *top : tops) {
            if (find(top) == this)
                roots.append(top);
        }
    }
    for (QWidget *root : roots) {
        // Only the root's own palette; never the application palette, which the
        // desktop-lightness fallback of the system mode reads.
        root->setPalette(toQPalette(*m_palette));
        restyleTree(root);
    }
}

void ThemeProvider::restyleTree(QWidget *w)
{
    if (!w)
        return;
    QList<QWidget *> widgets{w};
    widgets += w->findChildren<QWidget *>();
    for (QWidget *child : std::as_const(widgets)) {
        ThemeChangeEvent event;
        QCoreApplication::sendEvent(child, &event);
        child->update();
    }
}

void scopeToPalette(QWidget *root, const AppPalette &palette)
{
    auto *controller = new ThemeController(palette.isDark ? AppThemeMode::dark : AppThemeMode::light, nullptr, root);
    new ThemeProvider(controller, root);
}

} // namespace corvana

#include "moc_theme_provider.cpp"
