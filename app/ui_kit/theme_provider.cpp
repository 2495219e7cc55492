#include "app/ui_kit/theme_provider.h"

#include "app/ui_kit/app_style.h"
#include "app/ui_kit/theme_controller.h"

#include <QApplication>
#include <QHash>
#include <QToolTip>
#include <QWidget>

#include <stdexcept>

namespace corvana {

namespace {

QPointer<ThemeProvider> g_applicationScope;

// Each scope's root and its newest provider. Looked up for every widget up
// the tree whenever a widget reads its palette: a property by name is a
// search of the meta-object's properties at each level.
QHash<const QWidget *, ThemeProvider *> &scopeRoots()
{
    static QHash<const QWidget *, ThemeProvider *> roots;
    return roots;
}

ThemeProvider *providerOn(const QWidget *w)
{
    return scopeRoots().value(w, nullptr);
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
    , m_rootKey(root)
    , m_palette(controller ? &controller->palette() : &AppPalette::dark())
{
    installAppStyle();
    if (root) {
        scopeRoots().insert(root, this);
        // Also when this provider has moved elsewhere and outlives the root.
        connect(root, &QObject::destroyed, this, [this] {
            if (providerOn(m_rootKey) == this)
                scopeRoots().remove(m_rootKey);
            m_rootKey = nullptr;
        });
    } else
        g_applicationScope = this;
    if (controller)
        connect(controller, &ThemeController::themeChanged, this, &ThemeProvider::onControllerChanged);
    restyleAll();
}

ThemeProvider::~ThemeProvider()
{
    // By the key, not m_root: a provider goes with its root, whose pointer is
    // already cleared then, and a later widget may take the same address.
    if (m_rootKey && providerOn(m_rootKey) == this)
        scopeRoots().remove(m_rootKey);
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
