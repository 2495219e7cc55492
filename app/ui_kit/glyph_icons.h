#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace corvana {

// The line icons the shared widgets draw themselves (no icon theme on the
// desktop is assumed).
enum class Glyph {
    checkCircle,
    warning,
    errorOutline,
    infoOutline,
    close,
    search,
    searchOff,
    eye,
    eyeOff,
    arrowBack,
    refresh,
    brokenImage,
    check,
    arrowDown,
    arrowUp,
    inbox,
    // Sidebar and title bar of the main window.
    robot,
    people,
    inventory,
    timeline,
    calendar,
    puzzle,
    hub,
    gear,
    moon,
    sun,
    chat,
    bell,
    workspaces,
    // Notification kinds and the banner's and rows' actions.
    trophy,
    clock,
    photo,
    eventAvailable,
    save,
    document,
    chart,
    taskAlt,
    article,
    flag,
    openInNew,
    trash,
    // Pagers.
    chevronLeft,
    chevronRight,
    // Account, sign-in and space screens.
    lock,
    externalLink,
    person,
    company,
    login,
    folderOff,
    logout,
    arrowForward,
    chip,
    // Record rows: edit, delete, call, mail, add.
    edit,
    phone,
    mail,
    add,
    personAdd,
    badge,
    cloudOff,
    // AI summaries: generate, insight, trend, suggestion, copy.
    sparkle,
    psychology,
    trendingUp,
    lightbulb,
    copy,
    // Client profile: deal and field rows.
    folder,
    star,
    globe,
    location,
    category,
    receipt,
    editCalendar,
    // Stage marks, the deal view and file kinds.
    checkCircleFilled,
    cancel,
    trendingDown,
    remove,
    music,
    table,
    slides,
    // Follow-ups and attachments.
    paperClip,
    microphone,
    history,
    payment,
    // Menus of further actions.
    moreHorizontal,
    // Tool rows of the agent workspace.
    wrench,
    addressBook,
    openBook,
    bulletedList,
    notePen,
    // The agent composer: plan mode, the blocked notice, stop.
    checklist,
    hourglass,
    stop,
    // Automations: run now, paused.
    play,
    pauseCircle,
    // Chat cards: the write confirmation, its change preview, the clarifying question.
    editNote,
    compareArrows,
    helpOutline,
    // Chat cards: credits, errors, ratings, plans and analyses.
    bolt,
    timerOff,
    buildCircle,
    verifiedUser,
    thumbUp,
    thumbUpFilled,
    thumbDown,
    thumbDownFilled,
    route,
    playCircle,
    radioEmpty,
    analytics,
    assessment,
};

void paintGlyph(QPainter &painter, Glyph glyph, const QRectF &rect, const QColor &color);
// A monochrome QIcon of the glyph, drawn at whatever size is asked.
[[nodiscard]] QIcon glyphIcon(Glyph glyph);
// Draws a monochrome icon recoloured to `color` (icons follow the palette).
void paintTintedIcon(QPainter &painter, const QIcon &icon, const QRectF &rect, const QColor &color);

} // namespace corvana
