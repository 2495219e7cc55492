/*
 * Declares helper test slots; the splitter test takes table rows.
 */
#pragma once

#include <QObject>

class HelpersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void htmlResponse();
    void commandProbe();
    void lineSplitterDropsOverlongLines_data();
    void lineSplitterDropsOverlongLines();
};
