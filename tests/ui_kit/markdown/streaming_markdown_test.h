/*
 * Declares a URL recorder and the test class that exercises the view. Qt Test runs the private
 * slots in declaration order, and a slot ending in _data fills the row table for the slot of the
 * same name, so the two names must be changed together.
 */
#pragma once

#include <QObject>
#include <QUrl>

// Stands in for the browser: QDesktopServices hands web links here.
class LinkRecorder : public QObject
{
    Q_OBJECT
public:
    // Holds the links in the order they came, duplicates included; open() appends and does not
    // clear.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls its handler by method name with one QUrl, so this has to stay a slot
    // with this signature.
    void open(const QUrl &url) { opened.append(url); }
};

// The gradual reveal, link handling, incremental rendering and theming of the view.
class StreamingMarkdownTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void planReveal_data();
    void planReveal();
    void revealShowsCursorUntilDone();
    void animateOffShowsAllAtOnce();
    void revealsWholeGraphemes_data();
    void revealsWholeGraphemes();
    void appendedTextSegmentsLikeFreshText_data();
    void appendedTextSegmentsLikeFreshText();
    void newChunkMidRevealKeepsShownCount();
    void shorterTextRevealsFromStart();
    void linkFiltering_data();
    void linkFiltering();
    void renderedLinkGoesThroughFilter();
    void rendersCoalescePerFrame();
    void finishedBlocksKeepTheirWidgets();
    void restylesOnThemeChangeAndSavesPictures();
    void labelSizesMatchQLabel_data();
    void labelSizesMatchQLabel();
    void growingLabelAnswersAtItsWidth_data();
    void growingLabelAnswersAtItsWidth();
    void growingLabelAsksAgainWhenNarrowed();
    void growingWideBlockScrolls_data();
    void growingWideBlockScrolls();
    void growingCodeBlockShowsTheSelection();
    void newTextIsPaintedOnce();
    void columnHeightsFollowTheGrowingBlock();
    void revealEndsLikeFullRender_data();
    void revealEndsLikeFullRender();
};
